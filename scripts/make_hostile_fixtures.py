#!/usr/bin/env python3
"""Writes the hostile .docx and .xlsx fixtures of the reader tests into tests/fixtures/hostile/.

Each one is a few KB on disk and asks a reader for something unreasonable once opened: nesting
tens of thousands of levels deep, or a small text repeated into gigabytes. Standard library only:
    python3 scripts/make_hostile_fixtures.py              the committed fixtures
    python3 scripts/make_hostile_fixtures.py --measure DIR
                                                          also the full-size inputs used to time
                                                          the readers (tens of KB each; not committed)
The output is deterministic (fixed timestamps), so re-running it leaves git clean.
"""

import argparse
from pathlib import Path

from make_docx_fixtures import zip_bytes  # one zip writer for every fixture script

OUT = Path(__file__).resolve().parent.parent / "tests" / "fixtures" / "hostile"

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
REL_DOC = R + "/officeDocument"
REL_HEADER = R + "/header"
REL_SHEET = R + "/worksheet"
REL_SST = R + "/sharedStrings"
SSML = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
XML_HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'

# Deep enough to overflow a 1 MB thread stack many times over when walked recursively.
DEPTH = 50_000
# Text that no detector of the analysis matches in bulk (no amounts, no dates).
FILLER = "本書の記載事項を確認する。"


def rels(entries) -> str:
    items = "".join(f'<Relationship Id="{rid}" Type="{typ}" Target="{target}"/>' for rid, typ, target in entries)
    return f'{XML_HEAD}<Relationships xmlns="{PKG_REL}">{items}</Relationships>'


# ---------------------------------------------------------------- Word

def docx(body: str, parts=(), document_rels=None) -> bytes:
    content_types = (
        f'{XML_HEAD}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/></Types>'
    )
    document = f'{XML_HEAD}<w:document xmlns:w="{W}" xmlns:r="{R}"><w:body>{body}</w:body></w:document>'
    entries = [("[Content_Types].xml", content_types), ("_rels/.rels", rels([("rId1", REL_DOC, "word/document.xml")])),
               ("word/document.xml", document)]
    if document_rels is not None:
        entries.append(("word/_rels/document.xml.rels", rels(document_rels)))
    entries.extend(parts)
    return zip_bytes(entries)


def p(text: str, ppr: str = "") -> str:
    return f'<w:p>{ppr}<w:r><w:t xml:space="preserve">{text}</w:t></w:r></w:p>'


def nested(inner: str, wrappers, depth: int) -> str:
    """`inner` inside `depth` wrappers, taken in turn from the (open, close) pairs given."""
    opens = "".join(wrappers[i % len(wrappers)][0] for i in range(depth))
    closes = "".join(wrappers[i % len(wrappers)][1] for i in reversed(range(depth)))
    return opens + inner + closes


INLINE_WRAPPERS = [("<w:hyperlink>", "</w:hyperlink>"), ("<w:ins>", "</w:ins>"),
                   ("<w:sdt><w:sdtContent>", "</w:sdtContent></w:sdt>"), ("<w:smartTag>", "</w:smartTag>"),
                   ("<w:customXml>", "</w:customXml>")]
BLOCK_WRAPPERS = [("<w:sdt><w:sdtPr/><w:sdtContent>", "</w:sdtContent></w:sdt>"), ("<w:customXml>", "</w:customXml>")]


def deep_inline(depth: int = DEPTH) -> bytes:
    """One paragraph whose run sits inside hyperlinks, insertions, content controls, smart tags
    and custom XML nested `depth` deep."""
    run = '<w:r><w:t>入れ子の奥の文</w:t></w:r>'
    return docx(f"<w:p>{nested(run, INLINE_WRAPPERS, depth)}</w:p>" + p("後の段落"))


def deep_blocks(depth: int = DEPTH) -> bytes:
    """A body paragraph inside content controls and custom XML nested `depth` deep."""
    return docx(p("前の段落") + nested(p("入れ子の奥の段落"), BLOCK_WRAPPERS, depth))


def deep_cell(depth: int = DEPTH) -> bytes:
    """A table cell whose paragraph sits inside content controls and custom XML nested `depth` deep."""
    cell = "<w:tc>" + nested(p("入れ子の奥のセル"), BLOCK_WRAPPERS, depth) + "</w:tc>"
    return docx(f"<w:tbl><w:tr>{cell}<w:tc>{p('隣のセル')}</w:tc></w:tr></w:tbl>")


def header_sections(header_bytes: int, sections: int) -> bytes:
    """One default header of about `header_bytes` of text, shown by every one of `sections`
    sections: the first names it, the others inherit it."""
    header_text = FILLER * (header_bytes // len(FILLER.encode()))
    header = f'{XML_HEAD}<w:hdr xmlns:w="{W}" xmlns:r="{R}">{p(header_text)}</w:hdr>'
    first = '<w:pPr><w:sectPr><w:headerReference w:type="default" r:id="rIdH"/></w:sectPr></w:pPr>'
    body = p("第1節", first) + p("次の節", "<w:pPr><w:sectPr/></w:pPr>") * (sections - 1) + "<w:sectPr/>"
    return docx(body, [("word/header1.xml", header)], [("rIdH", REL_HEADER, "header1.xml")])


def spanned_cell(text_bytes: int, rows: int) -> bytes:
    """A cell of about `text_bytes` of text spanning 1,024 grid columns, continued by a vertical
    merge through `rows` rows."""
    text = FILLER * (text_bytes // len(FILLER.encode()))
    span = '<w:gridSpan w:val="1024"/>'
    first = f'<w:tr><w:tc><w:tcPr>{span}<w:vMerge w:val="restart"/></w:tcPr>{p(text)}</w:tc></w:tr>'
    rest = f"<w:tr><w:tc><w:tcPr>{span}<w:vMerge/></w:tcPr><w:p/></w:tc></w:tr>" * (rows - 1)
    return docx(f"<w:tbl>{first}{rest}</w:tbl>")


def huge_paragraph(text_bytes: int) -> bytes:
    return docx(p(FILLER * (text_bytes // len(FILLER.encode()))))


# ---------------------------------------------------------------- workbooks

def xlsx(sheet_xml: str, shared_strings=None, sheets: int = 1) -> bytes:
    """A workbook of `sheets` sheets that all show the one worksheet part `sheet_xml`."""
    wb_rels = [(f"rId{i}", REL_SHEET, "worksheets/sheet1.xml") for i in range(1, sheets + 1)]
    sheet_list = "".join(f'<sheet name="Sheet{i}" sheetId="{i}" r:id="rId{i}"/>' for i in range(1, sheets + 1))
    entries = [
        ("[Content_Types].xml",
         f'{XML_HEAD}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Default Extension="xml" ContentType="application/xml"/></Types>'),
        ("_rels/.rels", rels([("rId1", REL_DOC, "xl/workbook.xml")])),
        ("xl/workbook.xml", f'{XML_HEAD}<workbook xmlns="{SSML}" xmlns:r="{R}"><sheets>{sheet_list}</sheets></workbook>'),
        ("xl/worksheets/sheet1.xml", f'{XML_HEAD}<worksheet xmlns="{SSML}"><sheetData>{sheet_xml}</sheetData></worksheet>'),
    ]
    if shared_strings is not None:
        wb_rels.append(("rIdS", REL_SST, "sharedStrings.xml"))
        items = "".join(f"<si><t>{s}</t></si>" for s in shared_strings)
        entries.append(("xl/sharedStrings.xml", f'{XML_HEAD}<sst xmlns="{SSML}">{items}</sst>'))
    entries.append(("xl/_rels/workbook.xml.rels", rels(wb_rels)))
    return zip_bytes(entries)


def shared_string_cells(text_bytes: int, cells: int) -> bytes:
    """One shared string of about `text_bytes`, referenced by `cells` cells (rows of 100)."""
    text = FILLER * (text_bytes // len(FILLER.encode()))
    row = '<row>' + '<c t="s"><v>0</v></c>' * 100 + '</row>'
    return xlsx(row * (cells // 100), [text])


def same_part_sheets(part_bytes: int, sheets: int) -> bytes:
    """`sheets` sheets that all show one worksheet part of about `part_bytes` (blank but for white
    space): each read of it inflates the whole part again."""
    return xlsx(" " * part_bytes + '<row r="1"><c r="A1"><v>1</v></c></row>', sheets=sheets)


def deep_sheet(depth: int = DEPTH) -> bytes:
    """A cell whose inline string holds elements nested `depth` deep, beside a plain cell."""
    deep = "<x>" * depth + "</x>" * depth
    return xlsx(f'<row r="1"><c r="A1" t="inlineStr"><is><t>合計</t>{deep}</is></c><c r="B1"><v>5000</v></c></row>')


# ---------------------------------------------------------------- main

MB = 1024 * 1024

COMMITTED = {
    "deep_inline.docx": deep_inline,
    "deep_blocks.docx": deep_blocks,
    "deep_cell.docx": deep_cell,
    # 1 MiB of header text shown by 1,000 sections: a gigabyte of text.
    "header_sections.docx": lambda: header_sections(MB, 1000),
    # 1.2 MiB of cell text over 1,024 columns and 50 rows.
    "spanned_cell.docx": lambda: spanned_cell(12 * MB // 10, 50),
    # 1 MiB of shared string in 1,000 cells: a gigabyte of text.
    "shared_string_cells.xlsx": lambda: shared_string_cells(MB, 1000),
    "deep_sheet.xlsx": deep_sheet,
    # 200 sheets showing one 2 MiB part: 400 MiB to inflate and parse.
    "same_part_sheets.xlsx": lambda: same_part_sheets(2 * MB, 200),
}

# The sizes of the hostile files as first reported, for timing the readers.
MEASURED = {
    "paragraph_60mb.docx": lambda: huge_paragraph(60 * MB),
    "header_sections_1400.docx": lambda: header_sections(MB, 1400),
    "same_part_sheets_40x60mb.xlsx": lambda: same_part_sheets(60 * MB, 40),
}


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--measure", metavar="DIR", type=Path, help="also write the full-size inputs into DIR")
    args = parser.parse_args()
    targets = [(OUT, COMMITTED)]
    if args.measure:
        targets.append((args.measure, MEASURED))
    for out, fixtures in targets:
        out.mkdir(parents=True, exist_ok=True)
        for name, make in fixtures.items():
            data = make()
            (out / name).write_bytes(data)
            print(f"{out / name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
