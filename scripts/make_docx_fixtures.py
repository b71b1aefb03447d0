#!/usr/bin/env python3
"""Writes the small .docx fixtures of the Word reader tests into tests/fixtures/.

Standard library only (zipfile), so it runs with any python3:
    python3 scripts/make_docx_fixtures.py
The output is deterministic (fixed timestamps), so re-running it leaves git clean.
"""

import io
import struct
import zipfile
from pathlib import Path

OUT = Path(__file__).resolve().parent.parent / "tests" / "fixtures"

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
REL_DOC = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"
REL_HEADER = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header"
REL_FOOTER = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer"
REL_LINK = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink"

CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/word/document.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
    "</Types>"
)
PACKAGE_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    f'<Relationship Id="rId1" Type="{REL_DOC}" Target="word/document.xml"/>'
    "</Relationships>"
)


def document(body: str) -> str:
    return (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        f'<w:document xmlns:w="{W}" xmlns:r="{R}"><w:body>{body}</w:body></w:document>'
    )


def part(root: str, body: str) -> str:
    return (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        f'<w:{root} xmlns:w="{W}" xmlns:r="{R}">{body}</w:{root}>'
    )


def rels(entries) -> str:
    items = "".join(
        f'<Relationship Id="{rid}" Type="{typ}" Target="{target}"{extra}/>' for rid, typ, target, extra in entries
    )
    return (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        f'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">{items}</Relationships>'
    )


def p(*runs: str, ppr: str = "") -> str:
    return f"<w:p>{ppr}{''.join(runs)}</w:p>"


def r(text: str) -> str:
    return f'<w:r><w:t xml:space="preserve">{text}</w:t></w:r>'


def tc(*paragraphs: str, props: str = "") -> str:
    tcpr = f"<w:tcPr>{props}</w:tcPr>" if props else ""
    return f"<w:tc>{tcpr}{''.join(paragraphs) or '<w:p/>'}</w:tc>"


def tbl(*rows: str) -> str:
    return f"<w:tbl>{''.join(f'<w:tr>{row}</w:tr>' for row in rows)}</w:tbl>"


def zip_bytes(entries) -> bytes:
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2024, 4, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data.encode("utf-8") if isinstance(data, str) else data, compresslevel=9)
    return buf.getvalue()


def docx(document_xml: str, extra_parts=(), document_rels=None) -> bytes:
    entries = [("[Content_Types].xml", CONTENT_TYPES), ("_rels/.rels", PACKAGE_RELS), ("word/document.xml", document_xml)]
    if document_rels is not None:
        entries.append(("word/_rels/document.xml.rels", document_rels))
    entries.extend(extra_parts)
    return zip_bytes(entries)


def ordering() -> bytes:
    body = (
        p(r("業務委託契約書"))
        + tbl(tc(p(r("委託料"))) + tc(p(r("金壱百萬円"))))
        + p(r("　　第1条（目的）"))
        + p(r("   "))
        + "<w:p/>"
        + p(
            r("甲は"),
            "<w:r><w:tab/></w:r>",
            r("乙に"),
            "<w:r><w:br/></w:r>",
            r("委託"),
            "<w:r><w:rPr><w:b/></w:rPr><w:t>する</w:t></w:r>",
            "<w:del><w:r><w:delText>削除された文</w:delText></w:r></w:del>",
            "<w:ins><w:r><w:t>挿入文</w:t></w:r></w:ins>",
            '<w:hyperlink r:id="rIdLink">' + r("リンク") + "</w:hyperlink>",
            "<w:smartTag>" + r("東京都") + "</w:smartTag>",
            '<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r>'
            '<w:r><w:fldChar w:fldCharType="separate"/></w:r>' + r("1") + '<w:r><w:fldChar w:fldCharType="end"/></w:r>',
        )
        + "<w:sdt><w:sdtPr/><w:sdtContent>" + p(r("コンテンツ内の段落")) + "</w:sdtContent></w:sdt>"
        + p(r("末尾の段落"))
        + '<w:sectPr><w:headerReference w:type="default" r:id="rId1"/>'
        '<w:headerReference w:type="first" r:id="rId2"/>'
        '<w:footerReference w:type="default" r:id="rId3"/><w:titlePg/></w:sectPr>'
    )
    return docx(
        document(body),
        [
            ("word/header1.xml", part("hdr", p(r("ヘッダー文")))),
            ("word/header2.xml", part("hdr", p(r("表紙だけのヘッダー")))),
            ("word/footer1.xml", part("ftr", p(r("フッター文")))),
        ],
        rels(
            [
                ("rId1", REL_HEADER, "header1.xml", ""),
                ("rId2", REL_HEADER, "header2.xml", ""),
                ("rId3", REL_FOOTER, "footer1.xml", ""),
                ("rIdLink", REL_LINK, "https://example.invalid/", ' TargetMode="External"'),
            ]
        ),
    )


def merged_cells() -> bytes:
    restart = '<w:vMerge w:val="restart"/>'
    cont = "<w:vMerge/>"
    table1 = tbl(
        tc(p(r("品名")), props='<w:gridSpan w:val="2"/>') + tc(p(r("備考欄")), props=restart),
        tc(p(r("　ボールペン　"))) + tc(p(r("1,000円"))) + tc(props=cont),
        tc() + tc(p(r("   "))) + tc(p(r("継続セルの残り")), props=cont),
        tc(p(r("品名"))) + tc(p(r("第一行")), p(r(" 第二行 "))) + tc(p(r("1,000円"))),
    )
    table2 = tbl(tc(p(r("品名"))) + tc(p(r("備考欄"))))
    return docx(document(p(r("明細書")) + table1 + table2 + p(r("以上"))))


def headers_footers() -> bytes:
    section1 = (
        '<w:pPr><w:sectPr><w:headerReference w:type="default" r:id="rIdH1"/>'
        '<w:headerReference w:type="first" r:id="rIdH3"/>'
        '<w:footerReference w:type="default" r:id="rIdF1"/><w:titlePg/></w:sectPr></w:pPr>'
    )
    section2 = '<w:sectPr><w:headerReference w:type="default" r:id="rIdH2"/></w:sectPr>'
    body = p(r("第一節の本文"), ppr=section1) + p(r("第二節の本文")) + section2
    return docx(
        document(body),
        [
            ("word/header1.xml", part("hdr", p(r("ヘッダー一")) + "<w:p/>" + p(r("  字下げヘッダー")))),
            ("word/header2.xml", part("hdr", p(r("ヘッダー二")))),
            ("word/header3.xml", part("hdr", p(r("表紙ヘッダー")))),
            ("word/footer1.xml", part("ftr", p(r("フッター一")))),
        ],
        rels(
            [
                ("rIdH1", REL_HEADER, "header1.xml", ""),
                ("rIdH2", REL_HEADER, "./header2.xml", ""),
                ("rIdH3", REL_HEADER, "../word/header3.xml", ""),
                ("rIdF1", REL_FOOTER, "/word/footer1.xml", ""),
            ]
        ),
    )


def missing_header_part() -> bytes:
    body = p(r("本文")) + '<w:sectPr><w:headerReference w:type="default" r:id="rId1"/></w:sectPr>'
    return docx(document(body), [], rels([("rId1", REL_HEADER, "header9.xml", "")]))


BOMB_TEXT_BYTES = 2 * 1024 * 1024  # the tests read it with a cap of 1 MiB


def zip_bomb() -> bytes:
    xml = document(p(r("A" * BOMB_TEXT_BYTES)))
    return docx(xml)


def patch_declared_size(data: bytes, name: str, declared: int) -> bytes:
    """Rewrites the uncompressed size of `name` in its local and central headers."""
    buf = bytearray(data)
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        info = z.getinfo(name)
    struct.pack_into("<I", buf, info.header_offset + 22, declared)
    eocd = buf.rfind(b"PK\x05\x06")
    (count,) = struct.unpack_from("<H", buf, eocd + 10)
    (offset,) = struct.unpack_from("<I", buf, eocd + 16)
    for _ in range(count):
        assert buf[offset : offset + 4] == b"PK\x01\x02"
        name_len, extra_len, comment_len = struct.unpack_from("<HHH", buf, offset + 28)
        if buf[offset + 46 : offset + 46 + name_len].decode() == name:
            struct.pack_into("<I", buf, offset + 24, declared)
        offset += 46 + name_len + extra_len + comment_len
    return bytes(buf)


def main() -> None:
    OUT.mkdir(parents=True, exist_ok=True)
    good = ordering()
    fixtures = {
        "ordering.docx": good,
        "merged_cells.docx": merged_cells(),
        "headers_footers.docx": headers_footers(),
        "truncated.docx": good[: len(good) // 2],
        "not-a-zip.docx": "これは Word 文書ではありません\n".encode("utf-8"),
        "empty.docx": b"",
        "no-document-xml.docx": zip_bytes([("[Content_Types].xml", CONTENT_TYPES), ("_rels/.rels", PACKAGE_RELS)]),
        "malformed-xml.docx": docx(document("<w:p><w:r><w:t>閉じていない段落</w:t></w:r>")),
        "missing-header-part.docx": missing_header_part(),
        "zip_bomb.docx": zip_bomb(),
        "zip_bomb_lying_size.docx": patch_declared_size(zip_bomb(), "word/document.xml", 1000),
    }
    for name, data in fixtures.items():
        (OUT / name).write_bytes(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
