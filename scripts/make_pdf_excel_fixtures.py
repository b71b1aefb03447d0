#!/usr/bin/env python3
"""Writes the fixtures of the PDF and Excel readers and the two samples, or the measurement inputs.

Run through scripts/make_pdf_excel_fixtures.sh (it installs the generator tools first):
    PYENV_VERSION=system python3 scripts/make_pdf_excel_fixtures.py [--only GROUP | --bench DIR]
With no option every committed fixture and sample is written; --only GROUP writes one group
(pdf, xlsx or samples); --bench DIR writes only the measurement inputs (never committed) into
DIR and leaves the committed files alone.

PDFs come from flat ODF text sources converted by LibreOffice, so they carry a real Japanese
text layer with embedded subset fonts. Workbooks come from openpyxl; the ones that need the
cached results of formulas go through a LibreOffice round trip, and the ones that need exact
control over the package parts (shared strings with furigana, East-Asian number formats,
absolute relationship targets, macros) are written part by part.
"""

import argparse
import base64
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib
from pathlib import Path
from xml.sax.saxutils import escape

import openpyxl
from openpyxl.styles import Font

ROOT = Path(__file__).resolve().parent.parent
PDF_DIR = ROOT / "tests" / "fixtures" / "pdf"
XLSX_DIR = ROOT / "tests" / "fixtures" / "xlsx"
SAMPLES = ROOT / "samples"


# ---------------------------------------------------------------- LibreOffice

def soffice_convert(sources, target, outdir):
    """Converts every source in one LibreOffice run (start-up is the slow part)."""
    outdir.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as profile:
        cmd = ["soffice", f"-env:UserInstallation=file://{profile}", "--headless",
               "--convert-to", target, "--outdir", str(outdir)] + [str(s) for s in sources]
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# ---------------------------------------------------------------- PDF sources

FODT_HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls>
 <style:font-face style:name="Noto Sans CJK JP" svg:font-family="'Noto Sans CJK JP'"/>
</office:font-face-decls>
<office:styles>
 <style:default-style style:family="paragraph">
  <style:text-properties style:font-name="Noto Sans CJK JP" style:font-name-asian="Noto Sans CJK JP"
   fo:font-size="{size}" style:font-size-asian="{size}"/>
 </style:default-style>
</office:styles>
<office:automatic-styles>
 <style:page-layout style:name="pm1">
  <style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="2cm"
   fo:margin-bottom="2cm" fo:margin-left="2.5cm" fo:margin-right="2.5cm">{columns}</style:page-layout-properties>
 </style:page-layout>
 <style:style style:name="Title" style:family="paragraph">
  <style:paragraph-properties fo:text-align="center" fo:margin-bottom="0.4cm"/>
  <style:text-properties fo:font-size="16pt" style:font-size-asian="16pt" fo:font-weight="bold"
   style:font-weight-asian="bold"/>
 </style:style>
 <style:style style:name="Right" style:family="paragraph">
  <style:paragraph-properties fo:text-align="end"/>
 </style:style>
 <style:style style:name="Break" style:family="paragraph">
  <style:paragraph-properties fo:break-before="page"/>
 </style:style>
 <style:style style:name="Tbl" style:family="table">
  <style:table-properties style:width="16cm" table:align="center"/>
 </style:style>
 <style:style style:name="Cell" style:family="table-cell">
  <style:table-cell-properties fo:padding="0.08cm" fo:border="0.5pt solid #000000"/>
 </style:style>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"/></office:master-styles>
<office:body><office:text>
"""
FODT_TAIL = "</office:text></office:body></office:document>\n"


def para(text, style=None):
    attr = f' text:style-name="{style}"' if style else ""
    return f"<text:p{attr}>{escape(text)}</text:p>\n"


def table(rows, widths=None):
    ncols = len(rows[0])
    out = ['<table:table table:name="T" table:style-name="Tbl">\n']
    out.append(f'<table:table-column table:number-columns-repeated="{ncols}"/>\n')
    for row in rows:
        out.append("<table:table-row>")
        for cell in row:
            out.append(f'<table:table-cell table:style-name="Cell" office:value-type="string">{para(cell)}'
                       "</table:table-cell>")
        out.append("</table:table-row>\n")
    out.append("</table:table>\n")
    return "".join(out)


def image_frame(png_bytes, width_cm, height_cm):
    data = base64.b64encode(png_bytes).decode("ascii")
    return ('<text:p><draw:frame draw:name="scan" text:anchor-type="as-char" '
            f'svg:width="{width_cm}cm" svg:height="{height_cm}cm"><draw:image>'
            f"<office:binary-data>{data}</office:binary-data></draw:image></draw:frame></text:p>\n")


def write_fodt(path, body, size="10.5pt", columns=1):
    cols = f'<style:columns fo:column-count="{columns}" fo:column-gap="0.8cm"/>' if columns > 1 else ""
    path.write_text(FODT_HEAD.replace("{size}", size).replace("{columns}", cols) + body + FODT_TAIL,
                    encoding="utf-8")


CONTRACT_ARTICLES = [
    ("目的", "甲は、乙に対し、甲の本社ビル（東京都千代田区丸の内三丁目5番1号）における空調設備の更新工事（以下「本工事」という。）を発注し、乙はこれを請け負う。"),
    ("工期", "本工事の工期は、令和7年5月1日から令和7年8月31日までとする。"),
    ("請負代金", "請負代金は、金16,500,000円（うち消費税及び地方消費税の額金1,500,000円）とする。"),
    ("支払方法", "甲は、本工事の完成引渡し後、乙の請求に基づき、請求書受領月の翌月末日までに請負代金を乙の指定する銀行口座に振り込んで支払う。"),
    ("検査及び引渡し", "乙は、本工事が完成したときは、遅滞なく甲に通知し、甲は通知を受けた日から14日以内に完成検査を行う。検査に合格したときは、乙は直ちに目的物を甲に引き渡す。"),
    ("契約不適合責任", "引き渡された目的物が契約の内容に適合しないときは、甲は乙に対し、相当の期間を定めて目的物の修補を請求することができる。"),
    ("危険負担", "目的物の引渡し前に生じた損害は、甲の責めに帰すべき事由による場合を除き、乙の負担とする。"),
    ("再委託", "乙は、甲の書面による承諾を得ないで、本工事の全部又は主要な部分を一括して第三者に請け負わせてはならない。"),
    ("解除", "甲又は乙は、相手方が本契約に違反し、相当の期間を定めて催告してもなお是正されないときは、本契約を解除することができる。"),
    ("協議", "本契約に定めのない事項又は本契約の解釈について疑義が生じた事項については、甲乙誠実に協議して定める。"),
]


def contract_body(articles, title="工事請負契約書"):
    body = [para(title, "Title"),
            para("株式会社みなと商事（以下「甲」という。）と東和設備工業株式会社（以下「乙」という。）とは、"
                 "次のとおり工事請負契約を締結する。")]
    for i, (head, text) in enumerate(articles, 1):
        body.append(para(f"第{i}条（{head}）"))
        body.append(para(text))
    return body


SIGNATURE = [para("本契約の成立を証するため本書2通を作成し、甲乙記名押印のうえ各1通を保有する。"),
             para("令和7年4月15日", "Right"),
             para("甲　東京都千代田区丸の内三丁目5番1号　株式会社みなと商事　代表取締役　山田太郎　印"),
             para("乙　神奈川県横浜市中区本町二丁目8番3号　東和設備工業株式会社　代表取締役　鈴木一郎　印")]


def pdf_sources(src):
    """Writes the PDF sources; returns the source paths by output stem."""
    out = {}

    # Two pages: the contract, then a page break before the signatures.
    body = contract_body(CONTRACT_ARTICLES[:3])
    body.append(para("本契約の成立を証するため本書2通を作成し、甲乙記名押印のうえ各1通を保有する。", "Break"))
    body += SIGNATURE[1:]
    write_fodt(src / "two_pages.fodt", "".join(body))
    out["two_pages"] = src / "two_pages.fodt"

    # A title broken over two lines, as text from PDFs often is.
    body = [para("業務委"), para("託契約書"),
            para("株式会社みなと商事と株式会社ソフトテックとは、販売管理システムの開発業務について次のとおり合意する。")]
    write_fodt(src / "broken_words.fodt", "".join(body))
    out["broken_words"] = src / "broken_words.fodt"

    # Two columns of running text.
    body = contract_body(CONTRACT_ARTICLES * 2, "保守委託契約書")
    write_fodt(src / "two_columns.fodt", "".join(body), size="9pt", columns=2)
    out["two_columns"] = src / "two_columns.fodt"

    # A form with an item table and totals.
    rows = [["品名", "数量", "単価", "金額"],
            ["空調機更新工事　一式", "1", "12,000,000", "12,000,000"],
            ["ダクト改修工事", "1", "2,500,000", "2,500,000"],
            ["撤去・処分費", "1", "500,000", "500,000"],
            ["", "", "小計", "15,000,000"],
            ["", "", "消費税", "1,500,000"],
            ["", "", "合計", "16,500,000"]]
    body = [para("注文書", "Title"), para("東和設備工業株式会社　御中"),
            para("下記のとおり注文いたします。"), table(rows),
            para("納期：令和7年8月31日　　支払条件：月末締め翌月末払い"),
            para("株式会社みなと商事　購買部")]
    write_fodt(src / "table_form.fodt", "".join(body))
    out["table_form"] = src / "table_form.fodt"
    return out


def scanned_source(src, page_png):
    write_fodt(src / "scanned.fodt", image_frame(page_png, 16, 22.6))
    return src / "scanned.fodt"


def bench_source(src, pages=10):
    body = []
    for p in range(pages):
        style = "Break" if p else None
        body.append(para(f"第{p + 1}章　工事の実施", style))
        for i, (head, text) in enumerate(CONTRACT_ARTICLES * 2, 1):
            body.append(para(f"第{p * 20 + i}条（{head}）{text}"))
    write_fodt(src / "bench_10_pages.fodt", "".join(contract_body([]) + body))
    return src / "bench_10_pages.fodt"


def minimal_pdf(objects):
    """A PDF with a correct cross-reference table from a list of object bodies (1-based)."""
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += f"{i} 0 obj\n".encode() + body + b"\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    for off in offsets:
        out += f"{off:010d} 00000 n \n".encode()
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    return bytes(out)


def make_pdfs(work):
    src = work / "pdf-src"
    src.mkdir()
    sources = pdf_sources(src)
    out = work / "pdf-out"
    soffice_convert(sources.values(), "pdf", out)

    # A scan: the first page of the two-page contract as a 1-bit image, and nothing else.
    subprocess.run(["pdftoppm", "-f", "1", "-l", "1", "-r", "60", "-mono", "-png", "-singlefile",
                    str(out / "two_pages.pdf"), str(work / "page1")], check=True)
    soffice_convert([scanned_source(src, (work / "page1.png").read_bytes())], "pdf", out)

    # Protected by an opening password ("secret").
    enc_filter = ('pdf:writer_pdf_Export:{"EncryptFile":{"type":"boolean","value":"true"},'
                  '"DocumentOpenPassword":{"type":"string","value":"secret"}}')
    enc_src = src / "encrypted.fodt"
    shutil.copy(sources["broken_words"], enc_src)
    soffice_convert([enc_src], enc_filter, out)

    PDF_DIR.mkdir(parents=True, exist_ok=True)
    for stem in ["two_pages", "broken_words", "two_columns", "table_form", "scanned", "encrypted"]:
        shutil.copy(out / f"{stem}.pdf", PDF_DIR / f"{stem}.pdf")

    whole = (PDF_DIR / "broken_words.pdf").read_bytes()
    (PDF_DIR / "truncated.pdf").write_bytes(whole[: len(whole) // 2])
    (PDF_DIR / "not-a-pdf.pdf").write_text("これはPDFではありません。テキストファイルです。\n", encoding="utf-8")
    (PDF_DIR / "no_pages.pdf").write_bytes(minimal_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [] /Count 0 >>"]))
    # The second page's content stream is not a stream at all: its text cannot be taken.
    content = b"BT /F1 24 Tf 72 720 Td (Service Agreement between the two parties) Tj ET"
    (PDF_DIR / "bad_page.pdf").write_bytes(minimal_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
        b" /Resources << /Font << /F1 6 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 99 0 R >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]))


# ---------------------------------------------------------------- workbooks through openpyxl

def new_book(*sheet_names):
    wb = openpyxl.Workbook()
    wb.active.title = sheet_names[0]
    for name in sheet_names[1:]:
        wb.create_sheet(name)
    return wb


def put_rows(ws, rows, start_row=1):
    for r, row in enumerate(rows, start_row):
        for c, value in enumerate(row, 1):
            if value is not None:
                ws.cell(row=r, column=c, value=value)


def make_openpyxl_books(work):
    XLSX_DIR.mkdir(parents=True, exist_ok=True)
    books = {}

    # A subtotal beside a separate consumption tax wins over the total that follows.
    wb = new_book("注文書")
    put_rows(wb["注文書"], [["注文書", "No.123"], [],
                            ["小計", 100000], ["消費税", 10000], ["合計", 110000], [],
                            ["受注者承諾欄", None, "印"]])
    books["subtotal_and_tax"] = wb

    # Labelled totals; the one found last is taken. A label may take the number below it;
    # a label in the last row with nothing to its right records nothing.
    wb = new_book("Sheet1")
    put_rows(wb["Sheet1"], [["合計", 500], [],
                            ["総合計", 700, "合計金額", 900], [],
                            ["注文金額"], [1200], [],
                            ["請求金額"]])
    books["labelled_totals"] = wb

    # A labelled total holding a real: recorded as it is (1234.9), recommended truncated (1234).
    wb = new_book("Sheet1")
    put_rows(wb["Sheet1"], [["合計", 1234.9]])
    books["total_label_real_number"] = wb

    # Item amounts added up. Row 7 has text only outside the header columns (skipped,
    # the table goes on); row 9 is blank (the table ends); row 10 is not part of it.
    wb = new_book("明細")
    put_rows(wb["明細"], [["見積明細"], [],
                         ["品名", "数量", "単価", "金額"],
                         ["ケーブル敷設", 2, 15000, 30000],
                         ["端子盤交換", 1, 48000, 48000],
                         ["試験調整", 3, 4000, 12000],
                         [None, None, None, None, None, "備考：夜間作業"],
                         ["養生", 1, 5000, 5000],
                         [],
                         ["参考", None, None, 99999]])
    books["item_table_sum"] = wb

    # Quantity times unit price (one quantity is a real; one row has a price only).
    wb = new_book("見積")
    put_rows(wb["見積"], [["品名", "数量", "単価"],
                         ["ケーブル", 3, 1500],
                         ["端子", 2, 2500],
                         ["作業", 1.5, 1000],
                         ["予備品", None, 700]])
    books["quantity_times_price"] = wb

    # Unit prices only.
    wb = new_book("単価表")
    put_rows(wb["単価表"], [["保守作業単価表"], ["品名", "単価", "備考"], ["保守作業（1時間）", 8000, "税別"]])
    books["unit_price_only"] = wb

    # Nothing to go on.
    wb = new_book("Sheet1")
    put_rows(wb["Sheet1"], [["打合せメモ"], ["次回までに仕様を確認する。"]])
    books["no_amount"] = wb

    # Sheet priority: scanned 注文書, 見積書, 見積, Sheet1; the total on 注文書 wins.
    wb = new_book("見積", "見積書", "注文書", "Sheet1")
    put_rows(wb["見積"], [["メモ"]])
    put_rows(wb["見積書"], [["御見積書"], ["合計", 500000]])
    put_rows(wb["注文書"], [["注文書"], ["合計", 480000]])
    put_rows(wb["Sheet1"], [["参考資料"]])
    books["sheet_priority"] = wb

    # One header cell with two hints (税込, 合計), whose label takes the first item below it.
    wb = new_book("Sheet1")
    put_rows(wb["Sheet1"], [["注文書", "No.123"], [], ["税込合計"], [55000], [33000]])
    books["two_hints"] = wb

    # The text states 5,500,000 yen; the sheet layout points to a subtotal of 1,000,000.
    wb = new_book("注文書")
    put_rows(wb["注文書"], [["注文書"], ["注文金額は金5,500,000円とする。"], [],
                            ["小計", 1000000], ["消費税", 100000]])
    books["mismatch"] = wb

    # A formula total as openpyxl writes it: no stored result.
    wb = new_book("Sheet1")
    put_rows(wb["Sheet1"], [["品目", "金額"], ["部品A", 1000], ["部品B", 2000],
                            ["合計", "=SUM(B2:B3)"], ["判定", '="注文"&"書"'], ["率", "=1/0"], ["確認", True]])
    books["formula_uncached"] = wb

    for name, wb in books.items():
        wb.save(XLSX_DIR / f"{name}.xlsx")

    # The same formulas after LibreOffice saved them: results stored, shared strings, relative targets.
    lo_dir = work / "lo"
    src = work / "formula_cached.xlsx"
    shutil.copy(XLSX_DIR / "formula_uncached.xlsx", src)
    soffice_convert([src], "xlsx", lo_dir)
    shutil.copy(lo_dir / "formula_cached.xlsx", XLSX_DIR / "formula_cached.xlsx")


# ---------------------------------------------------------------- workbooks part by part

NS_MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
NS_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
NS_PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
REL_DOC = NS_REL + "/officeDocument"
REL_SHEET = NS_REL + "/worksheet"
REL_SST = NS_REL + "/sharedStrings"
REL_STYLES = NS_REL + "/styles"
CT_XLSX = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"
CT_XLSM = "application/vnd.ms-excel.sheet.macroEnabled.main+xml"


def rels_xml(rels):
    items = "".join(f'<Relationship Id="{i}" Type="{t}" Target="{escape(target)}"/>' for i, t, target in rels)
    return f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="{NS_PKG_REL}">{items}</Relationships>'


def sheet_xml(rows_xml, extra=""):
    return (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="{NS_MAIN}" '
            f'xmlns:r="{NS_REL}"><sheetData>{rows_xml}</sheetData>{extra}</worksheet>')


def write_package(path, sheets, shared_strings=None, styles=None, date1904=False, absolute_targets=False,
                  macro=False, sheet_overrides=None):
    """sheets: list of (name, worksheet xml). Writes a workbook whose parts are exactly these."""
    prefix = "/xl/" if absolute_targets else ""
    wb_rels, overrides = [], []
    sheet_entries = []
    for i, (name, _) in enumerate(sheets, 1):
        wb_rels.append((f"rId{i}", REL_SHEET, f"{prefix}worksheets/sheet{i}.xml"))
        sheet_entries.append(f'<sheet name="{escape(name)}" sheetId="{i}" r:id="rId{i}"/>')
        overrides.append((f"/xl/worksheets/sheet{i}.xml",
                          "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"))
    n = len(sheets)
    if shared_strings is not None:
        wb_rels.append((f"rId{n + 1}", REL_SST, f"{prefix}sharedStrings.xml"))
    if styles is not None:
        wb_rels.append((f"rId{n + 2}", REL_STYLES, f"{prefix}styles.xml"))
    if macro:
        wb_rels.append((f"rId{n + 3}", "http://schemas.microsoft.com/office/2006/relationships/vbaProject",
                        f"{prefix}vbaProject.bin"))
    pr = '<workbookPr date1904="1"/>' if date1904 else "<workbookPr/>"
    workbook = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<workbook xmlns="{NS_MAIN}" '
                f'xmlns:r="{NS_REL}">{pr}<sheets>{"".join(sheet_entries)}</sheets></workbook>')
    ct_items = "".join(f'<Override PartName="{p}" ContentType="{c}"/>' for p, c in overrides)
    content_types = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                     '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                     '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                     '<Default Extension="xml" ContentType="application/xml"/>'
                     '<Default Extension="bin" ContentType="application/vnd.ms-office.vbaProject"/>'
                     f'<Override PartName="/xl/workbook.xml" ContentType="{CT_XLSM if macro else CT_XLSX}"/>'
                     f"{ct_items}</Types>")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", content_types)
        z.writestr("_rels/.rels", rels_xml([("rId1", REL_DOC, "xl/workbook.xml")]))
        z.writestr("xl/workbook.xml", workbook)
        z.writestr("xl/_rels/workbook.xml.rels", rels_xml(wb_rels))
        for i, (_, xml) in enumerate(sheets, 1):
            z.writestr(f"xl/worksheets/sheet{i}.xml", (sheet_overrides or {}).get(i, xml))
        if shared_strings is not None:
            items = "".join(shared_strings)
            z.writestr("xl/sharedStrings.xml",
                       f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<sst xmlns="{NS_MAIN}" '
                       f'count="{len(shared_strings)}" uniqueCount="{len(shared_strings)}">{items}</sst>')
        if styles is not None:
            z.writestr("xl/styles.xml", styles)
        if macro:
            # Stands in for the VBA project; never opened by the reader.
            z.writestr("xl/vbaProject.bin", b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + b"\0" * 56)


def styles_xml(num_fmts, xf_ids):
    fmts = "".join(f'<numFmt numFmtId="{i}" formatCode="{escape(code, {chr(34): "&quot;"})}"/>'
                   for i, code in num_fmts)
    xfs = "".join(f'<xf numFmtId="{i}" fontId="0" fillId="0" borderId="0" xfId="0"/>' for i in xf_ids)
    return (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<styleSheet xmlns="{NS_MAIN}">'
            f'<numFmts count="{len(num_fmts)}">{fmts}</numFmts>'
            '<fonts count="1"><font/></fonts><fills count="1"><fill/></fills><borders count="1"><border/></borders>'
            '<cellStyleXfs count="1"><xf numFmtId="0"/></cellStyleXfs>'
            f'<cellXfs count="{len(xf_ids)}">{xfs}</cellXfs></styleSheet>')


def c_inline(ref, text):
    return f'<c r="{ref}" t="inlineStr"><is><t xml:space="preserve">{escape(text)}</t></is></c>'


def cell_types_book(path):
    """One row per kind of value: column A names it, column B holds it."""
    shared = ['<si><t>品名</t><rPh sb="0" eb="2"><t>ヒンメイ</t></rPh><phoneticPr fontId="1"/></si>',
              '<si><r><t>御見積</t></r><r><rPr><b/></rPr><t>依頼</t></r></si>',
              '<si><t>改行_x000D_あり</t></si>']
    # Styles by index: 0 General, 1 date 14, 2 date-time 22, 3 time 21, 4 East-Asian 31, 5 East-Asian 57,
    # 6 quoted Japanese date, 7 era date, 8 LibreOffice's custom General, 9 scientific, 10 yen text.
    styles = styles_xml([(164, "General"), (165, "0.00E+00"), (176, 'yyyy"年"m"月"d"日"'),
                         (177, '[$-ja-JP]ggge"年"m"月"d"日";@'), (178, '#,##0"円";[Red]\\-#,##0"円"')],
                        [0, 14, 22, 21, 31, 57, 176, 177, 164, 165, 178])
    rows = [
        ("整数", '<c r="B{r}"><v>100000</v></c>'),
        ("実数", '<c r="B{r}"><v>1234.5</v></c>'),
        ("実数整数値", '<c r="B{r}"><v>1000.0</v></c>'),
        ("大きな実数", '<c r="B{r}"><v>1E+16</v></c>'),
        ("小さな実数", '<c r="B{r}"><v>0.00001</v></c>'),
        ("境界の実数", '<c r="B{r}"><v>0.0001</v></c>'),
        ("真偽", '<c r="B{r}" t="b"><v>1</v></c><c r="C{r}" t="b"><v>0</v></c>'),
        ("エラー", '<c r="B{r}" t="e"><v>#DIV/0!</v></c>'),
        ("数式文字列", '<c r="B{r}" t="str"><f>"領収"&amp;"書"</f><v>領収書</v></c>'),
        ("未計算の数式", '<c r="B{r}"><f>SUM(B1:B2)</f><v></v></c><c r="C{r}"><f>1+1</f></c>'),
        ("共有文字列", '<c r="B{r}" t="s"><v>0</v></c><c r="C{r}" t="s"><v>1</v></c><c r="D{r}" t="s"><v>2</v></c>'),
        ("日付", '<c r="B{r}" s="1"><v>45413</v></c>'),
        ("日時", '<c r="B{r}" s="2"><v>46477.520833333336</v></c>'),
        ("時刻", '<c r="B{r}" s="3"><v>0.5</v></c>'),
        ("和暦31", '<c r="B{r}" s="4"><v>45413</v></c>'),
        ("和暦57", '<c r="B{r}" s="5"><v>45413</v></c>'),
        ("年月日書式", '<c r="B{r}" s="6"><v>45413</v></c>'),
        ("元号書式", '<c r="B{r}" s="7"><v>45413</v></c>'),
        ("標準書式", '<c r="B{r}" s="8"><v>45413</v></c>'),
        ("指数書式", '<c r="B{r}" s="9"><v>45413</v></c>'),
        ("円書式", '<c r="B{r}" s="10"><v>45413</v></c>'),
        ("ISO日付", '<c r="B{r}" t="d"><v>2024-05-01T09:30:00</v></c>'),
        ("位置なし", '<c t="inlineStr"><is><t>左</t></is></c><c t="inlineStr"><is><t>右</t></is></c>'),
        ("空白のみ", '<c r="B{r}" t="inlineStr"><is><t xml:space="preserve">   </t></is></c>'),
    ]
    xml_rows = []
    for r, (name, cells) in enumerate(rows, 1):
        if name == "位置なし":
            xml_rows.append(f'<row r="{r}">{cells}</row>')  # columns A and B by position
        else:
            xml_rows.append(f'<row r="{r}">{c_inline(f"A{r}", name)}{cells.format(r=r)}</row>')
    # Z and AA: addresses past one letter; a merged area whose covered cell holds nothing.
    r = len(rows) + 2
    xml_rows.append(f'<row r="{r}">{c_inline(f"Z{r}", "合計")}<c r="AA{r}"><v>7000</v></c></row>')
    xml_rows.append(f'<row r="{r + 1}">{c_inline(f"A{r + 1}", "結合")}<c r="B{r + 1}"/></row>')
    merge = f'<mergeCells count="1"><mergeCell ref="A{r + 1}:B{r + 1}"/></mergeCells>'
    write_package(path, [("型", sheet_xml("".join(xml_rows), merge))], shared_strings=shared, styles=styles,
                  absolute_targets=True)


def make_part_books(work):
    cell_types_book(XLSX_DIR / "cell_types.xlsx")

    # The 1904 date system: serial 1 is 2 January 1904.
    styles = styles_xml([], [0, 14])
    rows = (f'<row r="1">{c_inline("A1", "1904年基準")}<c r="B1" s="1"><v>1</v></c>'
            '<c r="C1" s="1"><v>43951</v></c></row>')
    write_package(XLSX_DIR / "date1904.xlsx", [("Sheet1", sheet_xml(rows))], styles=styles, date1904=True)

    # A macro-enabled workbook: read like any other; the VBA project is never opened.
    rows = (f'<row r="1">{c_inline("A1", "注文書")}</row>'
            f'<row r="2">{c_inline("A2", "合計")}<c r="B2"><v>250000</v></c></row>')
    write_package(XLSX_DIR / "macro.xlsm", [("注文書", sheet_xml(rows))], macro=True)

    # Damaged packages.
    good = (XLSX_DIR / "subtotal_and_tax.xlsx").read_bytes()
    (XLSX_DIR / "truncated.xlsx").write_bytes(good[: len(good) // 2])
    (XLSX_DIR / "not-a-zip.xlsx").write_text("これは Excel ファイルではありません。\n", encoding="utf-8")
    rows = f'<row r="1">{c_inline("A1", "合計")}<c r="B1"><v>1</v></c></row>'
    write_package(XLSX_DIR / "bad_xml.xlsx", [("Sheet1", sheet_xml(rows))],
                  sheet_overrides={1: sheet_xml(rows)[:-40]})
    rows = f'<row r="1"><c r="A1" t="s"><v>5</v></c></row>'
    write_package(XLSX_DIR / "bad_shared_index.xlsx", [("Sheet1", sheet_xml(rows))], shared_strings=["<si><t>a</t></si>"])
    write_zip_bomb(XLSX_DIR / "zip-bomb.xlsx")

    # 2,100 rows that each read as a table header (単価 and 金額 in one cell): every one starts a
    # table running to the sheet's end, millions of rows to walk. Refused instead of worked through.
    # Rows and cells without r attributes count on from the previous ones.
    rows = '<row><c t="s"><v>0</v></c></row>' * 2100
    write_package(XLSX_DIR / "nested_headers.xlsx", [("Sheet1", sheet_xml(rows))],
                  shared_strings=["<si><t>単価金額</t></si>"])


def write_zip_bomb(path):
    """A sheet that inflates to 65 MiB while both of its headers claim 1,000 bytes."""
    real = 65 * 1024 * 1024
    head = (f'<?xml version="1.0" encoding="UTF-8"?>\n<worksheet xmlns="{NS_MAIN}"><sheetData>').encode()
    data = head + b" " * (real - len(head))
    tmp = path.with_suffix(".tmp")
    write_package(tmp, [("Sheet1", sheet_xml(""))])
    with zipfile.ZipFile(tmp) as src, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as dst:
        for item in src.infolist():
            body = data if item.filename == "xl/worksheets/sheet1.xml" else src.read(item.filename)
            dst.writestr(item.filename, body)
    tmp.unlink()
    blob = bytearray(path.read_bytes())
    name = b"xl/worksheets/sheet1.xml"
    # Local header: signature, then uncompressed size at offset 22; central header at offset 24.
    for sig, size_at, name_at in ((b"PK\x03\x04", 22, 30), (b"PK\x01\x02", 24, 46)):
        pos = 0
        while (pos := blob.find(sig, pos)) >= 0:
            if blob[pos + name_at: pos + name_at + len(name)] == name:
                struct.pack_into("<I", blob, pos + size_at, 1000)
            pos += 4
    path.write_bytes(bytes(blob))


# ---------------------------------------------------------------- samples

ORDER_ITEMS = [("空調機（天井カセット形 8馬力）", 2, "台", 680000),
               ("冷媒配管工事", 1, "式", 240000),
               ("ドレン配管・保温工事", 1, "式", 85000),
               ("試運転調整", 1, "式", 45000)]


def make_samples(work):
    wb = new_book("注文書")
    ws = wb["注文書"]
    ws["A1"] = "注文書"
    ws["A1"].font = Font(size=18, bold=True)
    ws["E2"], ws["F2"] = "注文番号", "PO-2025-0142"
    ws["E3"], ws["F3"] = "発行日", "2025年4月10日"
    ws["A4"] = "東和設備工業株式会社　御中"
    ws["A6"] = "下記のとおり注文いたします。"
    put_rows(ws, [["No.", "品名", "数量", "単位", "単価", "金額"]], start_row=8)
    for i, (name, qty, unit, price) in enumerate(ORDER_ITEMS):
        r = 9 + i
        put_rows(ws, [[i + 1, name, qty, unit, price, f"=C{r}*E{r}"]], start_row=r)
    last = 8 + len(ORDER_ITEMS)
    put_rows(ws, [[None, None, None, None, "小計", f"=SUM(F9:F{last})"],
                  [None, None, None, None, "消費税（10%）", f"=ROUND(F{last + 2}*0.1,0)"],
                  [None, None, None, None, "合計", f"=F{last + 2}+F{last + 3}"]], start_row=last + 2)
    put_rows(ws, [["納期", "2025年6月30日"],
                  ["納入場所", "東京都千代田区丸の内三丁目5番1号　本社ビル"],
                  ["支払条件", "検収後、翌月末日に銀行振込"], [],
                  ["発注者", "株式会社みなと商事　購買部　田中"], [],
                  ["受注者承諾欄"],
                  ["上記のとおり注文を承諾いたしました。"],
                  [None, "受注者署名", None, "印"]], start_row=last + 6)
    for col, width in zip("ABCDEF", (6, 34, 8, 8, 14, 14)):
        ws.column_dimensions[col].width = width
    src = work / "order_form.xlsx"
    wb.save(src)
    # LibreOffice stores the results of the formulas, as a workbook saved by a spreadsheet program has.
    soffice_convert([src], "xlsx", work / "samples-lo")
    SAMPLES.mkdir(exist_ok=True)
    shutil.copy(work / "samples-lo" / "order_form.xlsx", SAMPLES / "order_form.xlsx")

    src_dir = work / "samples-src"
    src_dir.mkdir()
    body = contract_body(CONTRACT_ARTICLES) + SIGNATURE
    write_fodt(src_dir / "contract.fodt", "".join(body))
    soffice_convert([src_dir / "contract.fodt"], "pdf", work / "samples-pdf")
    shutil.copy(work / "samples-pdf" / "contract.pdf", SAMPLES / "contract.pdf")


# ---------------------------------------------------------------- measurement inputs (not committed)

def make_bench(work, out):
    out.mkdir(parents=True, exist_ok=True)
    src = work / "bench-src"
    src.mkdir()
    soffice_convert([bench_source(src)], "pdf", out)

    wb = new_book("明細")
    ws = wb["明細"]
    ws.append(["注文明細書"])
    ws.append(["品名", "数量", "単位", "単価", "金額", "摘要"])
    for i in range(5000):
        qty, price = i % 7 + 1, 1000 + (i * 37) % 9000
        ws.append([f"部材 {i + 1:05d}", qty, "個", price, qty * price, "定期発注分"])
    ws.append([])
    ws.append([None, None, None, "合計", sum((i % 7 + 1) * (1000 + (i * 37) % 9000) for i in range(5000))])
    wb.save(out / "rows_5000.xlsx")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    which = parser.add_mutually_exclusive_group()
    which.add_argument("--only", choices=["pdf", "xlsx", "samples"], help="write only one group")
    which.add_argument("--bench", type=Path, metavar="DIR",
                       help="write only the measurement inputs, into DIR (nothing committed is touched)")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        work = Path(tmp)
        if args.bench:
            make_bench(work, args.bench)
            print("measurement inputs written to", args.bench)
            return
        written = []
        if args.only in (None, "pdf"):
            make_pdfs(work)
            written.append(PDF_DIR)
        if args.only in (None, "xlsx"):
            make_openpyxl_books(work)
            make_part_books(work)
            written.append(XLSX_DIR)
        if args.only in (None, "samples"):
            make_samples(work)
            written.append(SAMPLES)
    print("written to", ", ".join(str(d.relative_to(ROOT)) for d in written))

if __name__ == "__main__":
    sys.exit(main())
