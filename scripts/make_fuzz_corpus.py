#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

The seeds are the readers' committed fixtures and samples that are small, the parts of a few of
them for the targets that wrap non-zip input into a package (see fuzz/fuzz_word.cpp and
fuzz/fuzz_workbook.cpp: the parts are cut at NUL bytes), and hand-made hostile shapes: deep
nesting, one text repeated many times, bombs, broken zips, truncated and looping PDFs, odd text
encodings. Standard library only:
    python3 scripts/make_fuzz_corpus.py
The output is deterministic, so re-running it leaves git clean; files a fuzzing run found and that
were committed by hand (names starting with "found-") are kept.
"""

import re
import zipfile
from pathlib import Path

from make_docx_fixtures import zip_bytes  # one zip writer for every fixture script
from make_hostile_fixtures import same_part_sheets, shared_string_cells

ROOT = Path(__file__).resolve().parent.parent
FIXTURES = ROOT / "tests" / "fixtures"
SAMPLES = ROOT / "samples"
OUT = ROOT / "fuzz" / "corpus"

# Seeds larger than this are left out: the fuzz targets take inputs up to 128 KB, and a small
# corpus keeps the regression test quick.
MAX_SEED = 100_000
W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
SSML = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
XML_HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
SAMPLE_TEXT = (SAMPLES / "40_sales_receipt.txt").read_text(encoding="utf-8")


def write(target: str, name: str, data) -> None:
    if isinstance(data, str):
        data = data.encode("utf-8")
    (OUT / target / name).write_bytes(data)


def copy_files(target: str, paths, prefix: str) -> None:
    for path in sorted(paths):
        if path.stat().st_size <= MAX_SEED:
            write(target, f"{prefix}-{path.name}", path.read_bytes())


def parts(*texts) -> bytes:
    return b"\0".join(t.encode("utf-8") if isinstance(t, str) else t for t in texts)


# ---------------------------------------------------------------- text and determination

def text_shapes() -> dict:
    return {
        "utf8-bom.txt": b"\xef\xbb\xbf" + SAMPLE_TEXT.encode("utf-8"),
        "cp932.txt": SAMPLE_TEXT.encode("cp932"),
        "euc-jp.txt": SAMPLE_TEXT.encode("euc_jp"),
        "utf16le-bom.txt": b"\xff\xfe" + SAMPLE_TEXT.encode("utf-16-le"),
        "invalid-utf8.txt": b"\xe9\x87\x91\xff\xfe\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80" + "円".encode() + b"\xe3\x81",
        "nul-and-controls.txt": "領収書\0金\x1b[2J額\r\n\r合計 ¥1,000\x7f".encode("utf-8"),
        "kansuji.txt": "金壱千弐百参拾萬円也\n金〇円\n九千九百九十九兆九千九百九十九億円\n一二三四五六七八九十百千万億兆京",
        "fullwidth.txt": "契約金額　￥１，２３４，５６７－　（税込）\n\t\t  \u3000\u00a0\u2028\u2029",
        "separators.txt": "1,2,3,4,5,6,7,8,9,0,1,2,3,4,5,6,7,8,9,0円 " * 20 + "12,34,567円",
        "whitespace.txt": " \t\u3000" * 3000,
        "long-number.txt": "金" + "9" * 400 + "円",
        "combining.txt": "ガ" + "\u3099" * 500 + "\u0301" * 500,
    }


def make_text() -> None:
    copy_files("fuzz_text", [p for p in SAMPLES.glob("*.txt")][:12], "sample")
    for name, data in text_shapes().items():
        write("fuzz_text", name, data)


def make_determination() -> None:
    picks = ["01_", "05_", "07_", "09_", "10_", "30_", "35_", "40_", "42_", "45_", "50_", "52_", "60_"]
    copy_files("fuzz_determination", [p for p in SAMPLES.glob("*.txt") if p.name[:3] in picks], "sample")
    for name, data in text_shapes().items():
        write("fuzz_determination", name, data)
    write("fuzz_determination", "receipt-many-amounts.txt", "領収書\n" + "金1,000円也 受領\n" * 400)
    write("fuzz_determination", "titles-everywhere.txt",
          "\n".join(["請負契約書", "金銭消費貸借契約書", "領収書", "注文書", "覚書", "保証契約書"] * 50))


# ---------------------------------------------------------------- Word

def header_rids(document: str) -> str:
    document = re.sub(r'(<w:headerReference[^>]*r:id=")[^"]*"', r'\1rId1"', document)
    return re.sub(r'(<w:footerReference[^>]*r:id=")[^"]*"', r'\1rId2"', document)


def word_document(body: str) -> str:
    return f'{XML_HEAD}<w:document xmlns:w="{W}" xmlns:r="{R}"><w:body>{body}</w:body></w:document>'


def wp(text: str) -> str:
    return f'<w:p><w:r><w:t xml:space="preserve">{text}</w:t></w:r></w:p>'


def word_part(root: str, body: str) -> str:
    return f'{XML_HEAD}<w:{root} xmlns:w="{W}" xmlns:r="{R}">{body}</w:{root}>'


SECT = '<w:sectPr><w:headerReference w:type="default" r:id="rId1"/><w:footerReference w:type="default" r:id="rId2"/></w:sectPr>'


def make_word() -> None:
    copy_files("fuzz_word", FIXTURES.glob("*.docx"), "fixture")
    copy_files("fuzz_word", (FIXTURES / "hostile").glob("*.docx"), "hostile")
    # Parts of committed packages: the main document, its first header and footer.
    for name in ["headers_footers.docx", "ordering.docx", "merged_cells.docx"]:
        with zipfile.ZipFile(FIXTURES / name) as z:
            names = z.namelist()
            doc = header_rids(z.read("word/document.xml").decode("utf-8"))
            header = z.read("word/header1.xml") if "word/header1.xml" in names else b""
            footer = z.read("word/footer1.xml") if "word/footer1.xml" in names else b""
            write("fuzz_word", f"parts-{Path(name).stem}", parts(doc, header, footer))
    header = word_part("hdr", wp("株式会社オルヴァンタ 御中"))
    footer = word_part("ftr", wp("1 / 1"))
    depth = 2000
    shapes = {
        "deep-hyperlinks": "<w:p>" + '<w:hyperlink r:id="x">' * depth + "<w:r><w:t>深</w:t></w:r>"
                           + "</w:hyperlink>" * depth + "</w:p>",
        "deep-sdt": "<w:sdt><w:sdtContent>" * depth + wp("深") + "</w:sdtContent></w:sdt>" * depth,
        "deep-customxml": "<w:customXml>" * depth + wp("深") + "</w:customXml>" * depth,
        "deep-table-cells": "<w:tbl><w:tr><w:tc>" * 300 + wp("表") + "</w:tc></w:tr></w:tbl>" * 300,
        "spanned-cell": '<w:tbl><w:tr><w:tc><w:tcPr><w:gridSpan w:val="1024"/></w:tcPr>' + wp("幅" * 2000)
                        + "</w:tc></w:tr></w:tbl>",
        "header-sections": "".join(f'<w:p><w:pPr>{SECT}</w:pPr></w:p>' for _ in range(300)) + SECT,
        "ins-del-runs": '<w:p><w:ins><w:r><w:t>挿入</w:t></w:r></w:ins><w:del><w:r><w:delText>削除</w:delText></w:r></w:del>'
                        '<w:smartTag><w:r><w:tab/><w:t>金1,000円</w:t><w:br/></w:r></w:smartTag></w:p>' + SECT,
    }
    for name, body in shapes.items():
        write("fuzz_word", f"parts-{name}", parts(word_document(body), header, footer))
    write("fuzz_word", "parts-missing-header", parts(word_document(wp("本文") + SECT)))
    write("fuzz_word", "parts-not-xml", parts("<w:document><w:body><w:p>", "<<>>&amp;&#0;&#xFFFFFFFF;"))
    # Broken zips: a package cut short, a central directory pointing nowhere, a wrong checksum.
    whole = (FIXTURES / "headers_footers.docx").read_bytes()
    write("fuzz_word", "zip-cut-in-half", whole[: len(whole) // 2])
    write("fuzz_word", "zip-no-central-directory", whole[: whole.rfind(b"PK\x01\x02")])
    bad_crc = bytearray(zip_bytes([("word/document.xml", word_document(wp("チェックサム")))]))
    bad_crc[14] ^= 0xFF
    write("fuzz_word", "zip-bad-crc", bytes(bad_crc))
    write("fuzz_word", "zip-empty-entries", zip_bytes([("word/document.xml", ""), ("word/_rels/document.xml.rels", "")]))


# ---------------------------------------------------------------- workbook

def sheet(rows: str) -> str:
    return f'{XML_HEAD}<worksheet xmlns="{SSML}"><sheetData>{rows}</sheetData></worksheet>'


def shared(strings) -> str:
    items = "".join(f"<si><t>{s}</t></si>" for s in strings)
    return f'{XML_HEAD}<sst xmlns="{SSML}">{items}</sst>'


def make_workbook() -> None:
    copy_files("fuzz_workbook", (FIXTURES / "xlsx").glob("*.xls[xm]"), "fixture")
    copy_files("fuzz_workbook", [FIXTURES / "hostile" / "deep_sheet.xlsx"], "hostile")
    # The repeated-text fixtures at a scale that keeps a run of them under a second with the
    # sanitizers: at full size each input would take the fuzzer tens of seconds.
    write("fuzz_workbook", "hostile-small-same_part_sheets.xlsx", same_part_sheets(256 * 1024, 20))
    write("fuzz_workbook", "hostile-small-shared_string_cells.xlsx", shared_string_cells(4 * 1024, 500))
    copy_files("fuzz_workbook", SAMPLES.glob("*.xlsx"), "sample")
    for name in ["cell_types.xlsx", "labelled_totals.xlsx", "item_table_sum.xlsx", "date1904.xlsx"]:
        with zipfile.ZipFile(FIXTURES / "xlsx" / name) as z:
            names = z.namelist()
            got = [z.read(n) if n in names else b"" for n in
                   ["xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml"]]
            write("fuzz_workbook", f"parts-{Path(name).stem}", parts(*got))
    strings = shared(["見積金額", "合計", "小計", "消費税", "単価", "数量", "検収印", "御見積書"])
    rows = (
        '<row r="1"><c r="A1" t="s"><v>7</v></c></row>'
        '<row r="2"><c r="A2" t="s"><v>0</v></c><c r="B2"><v>1234567</v></c></row>'
        '<row r="3"><c r="A3" t="s"><v>4</v></c><c r="B3" t="s"><v>5</v></c><c r="C3" t="s"><v>1</v></c></row>'
        '<row r="4"><c r="A4"><v>1200.5</v></c><c r="B4"><v>3</v></c><c r="C4"><f>A4*B4</f><v>3601.5</v></c></row>'
        '<row r="5"><c r="A5" t="s"><v>3</v></c><c r="B5" t="b"><v>1</v></c><c r="C5" t="e"><v>#DIV/0!</v></c>'
        '<c r="D5" t="inlineStr"><is><r><t>印</t></r><r><t>_x000D_</t></r></is></c></row>'
    )
    shapes = {
        "parts-small-quote": parts(sheet(rows), strings),
        "parts-bad-shared-index": parts(sheet('<row r="1"><c r="A1" t="s"><v>99999999999</v></c>'
                                              '<c r="B1" t="s"><v>-1</v></c></row>'), strings),
        "parts-far-cells": parts(sheet('<row r="1048576"><c r="XFD1048576"><v>1</v></c></row>'
                                       '<row r="0"><c r="A0"><v>2</v></c><c r="ZZZZZZ9"><v>3</v></c></row>')),
        "parts-one-string-many-cells": parts(
            sheet("".join(f'<row r="{r}">' + "".join(f'<c r="{c}{r}" t="s"><v>0</v></c>' for c in "ABCDEFGHIJ")
                          + "</row>" for r in range(1, 101))), shared(["長" * 5000])),
        "parts-deep-rich-text": parts(sheet('<row r="1"><c r="A1" t="s"><v>0</v></c></row>'),
                                      f'{XML_HEAD}<sst xmlns="{SSML}"><si>' + "<r>" * 3000 + "<t>深</t>" + "</r>" * 3000
                                      + "</si></sst>"),
        "parts-odd-numbers": parts(sheet('<row r="1"><c r="A1"><v>1e308</v></c><c r="B1"><v>-0</v></c>'
                                         '<c r="C1"><v>NaN</v></c><c r="D1" s="1"><v>99999999</v></c>'
                                         '<c r="E1" s="1"><v>-1</v></c></row>'), b"",
                                   f'{XML_HEAD}<styleSheet xmlns="{SSML}"><numFmts><numFmt numFmtId="164" formatCode="yyyy/mm/dd"/>'
                                   '</numFmts><cellXfs><xf numFmtId="0"/><xf numFmtId="164"/></cellXfs></styleSheet>'),
    }
    for name, data in shapes.items():
        write("fuzz_workbook", name, data)
    whole = (FIXTURES / "xlsx" / "cell_types.xlsx").read_bytes()
    write("fuzz_workbook", "zip-cut-in-half", whole[: len(whole) // 2])
    write("fuzz_workbook", "zip-only-workbook", zip_bytes([("xl/workbook.xml", "<workbook/>")]))


# ---------------------------------------------------------------- PDF

def pdf(objects, trailer_extra: str = "", broken_xref: bool = False) -> bytes:
    out = b"%PDF-1.4\n"
    offsets = []
    for i, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += f"{i} 0 obj\n".encode() + body + b"\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    for off in offsets:
        out += f"{(off + 7) if broken_xref else off:010d} 00000 n \n".encode()
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R {trailer_extra}>>\nstartxref\n{xref}\n%%EOF\n".encode()
    return out


def stream(content: bytes) -> bytes:
    return b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"


FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"


def one_page(content: bytes) -> list:
    return [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
            stream(content), FONT]


def make_pdf() -> None:
    copy_files("fuzz_pdf", (FIXTURES / "pdf").glob("*.pdf"), "fixture")
    text = b"BT /F1 12 Tf 72 720 Td (Contract amount 1,000,000 yen) Tj T* (Receipt) Tj ET"
    shapes = {
        "minimal.pdf": pdf(one_page(text)),
        "broken-xref.pdf": pdf(one_page(text), broken_xref=True),
        "no-xref.pdf": pdf(one_page(text)).split(b"xref\n")[0],
        "page-tree-loop.pdf": pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
                                   b"<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>",
                                   b"<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 >>"]),
        "huge-count.pdf": pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
                               b"<< /Type /Pages /Kids [3 0 R] /Count 2147483647 >>",
                               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1e30 -1e30] >>"]),
        "deep-arrays.pdf": pdf(one_page(b"[" * 5000 + b"]" * 5000 + b" " + text)),
        "deep-dicts.pdf": pdf([b"<< /Type /Catalog /Pages 2 0 R /X " + b"<< /A " * 3000 + b"1" + b" >>" * 3000 + b" >>",
                               *one_page(text)[1:]]),
        "many-text-ops.pdf": pdf(one_page(b"BT /F1 1 Tf " + b"(A) Tj 0 -1 Td " * 5000 + b"ET")),
        "lying-length.pdf": pdf(one_page(text)).replace(b"/Length %d" % len(text), b"/Length 99999999"),
        "self-referencing-contents.pdf": pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
                                              b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                              b"<< /Type /Page /Parent 2 0 R /Contents [3 0 R 3 0 R] >>"]),
        "flate-garbage.pdf": pdf(one_page(b"")).replace(b"<< /Length 0 >>",
                                                        b"<< /Length 8 /Filter /FlateDecode >>").replace(
                                                            b"stream\n\n", b"stream\nxxxxxxxx\n"),
        "encrypt-odd.pdf": pdf(one_page(text) + [b"<< /Filter /Standard /V 99 /R 99 /O (x) /U (y) /P -1 >>"],
                               trailer_extra="/Encrypt 6 0 R "),
    }
    for name, data in shapes.items():
        write("fuzz_pdf", name, data)
    whole = (FIXTURES / "pdf" / "two_pages.pdf").read_bytes()
    write("fuzz_pdf", "cut-in-half.pdf", whole[: len(whole) // 2])


def main() -> None:
    for target in ["fuzz_text", "fuzz_determination", "fuzz_word", "fuzz_workbook", "fuzz_pdf"]:
        folder = OUT / target
        folder.mkdir(parents=True, exist_ok=True)
        for old in folder.iterdir():
            if not old.name.startswith("found-"):
                old.unlink()
    make_text()
    make_determination()
    make_word()
    make_workbook()
    make_pdf()


if __name__ == "__main__":
    main()
