/*
 * Builds a deterministic Japanese contract text of at least a requested size: a fixed title, then
 * clauses picked from a table by a fixed-seed mt19937 with their placeholders filled, then a fixed
 * closing. Every pick and value comes from the one Rng that contract_text creates per call. The
 * draw order fixes the bytes: the clause pick, then amount, price and quantity, then one draw per
 * {d}, {e}, {k} or {m}. Reordering any draw changes the whole corpus, and a smaller corpus shares
 * its leading clauses with a larger one.
 */
#include "bench_corpus.hpp"

#include <array>
#include <cstdint>
#include <random>
#include <string_view>

namespace orvanta::bench {

namespace {

// Clauses of service, maintenance and master contracts. Placeholders: {n} article number, {a} an
// amount, {t} its consumption tax, {m} a monthly fee, {p} a unit price, {q} a quantity, {s} the
// price of that line, {d} and {e} dates, {k} a number of days.
constexpr std::array<std::string_view, 20> CLAUSES{
    "第{n}条（目的）\n甲は、別紙仕様書に定める業務（以下「本業務」という。）を乙に委託し、乙はこれを受託する。\n",
    "第{n}条（成果物の納入）\n乙は、本業務の成果物（プログラム、操作マニュアル及び設計書をいう。以下同じ。）を{d}までに"
    "甲に納入する。\n",
    "第{n}条（検収）\n甲は、成果物の納入を受けた日から{k}日以内に検査を行い、合格したときは検収書を乙に交付する。\n"
    "２　前項の期間内に甲が書面で不合格の理由を通知しないときは、検査に合格したものとみなす。\n",
    "第{n}条（委託料）\n甲は、本業務の対価として、金{a}円（消費税及び地方消費税を含む。うち消費税額{t}円）を、"
    "検収完了の日の属する月の翌月末日までに乙の指定する銀行口座に振り込んで支払う。振込手数料は甲の負担とする。\n",
    "第{n}条（個別契約）\n個別契約は、甲が品名、数量、単価、納期及び納入場所を記載した注文書を乙に交付し、"
    "乙が注文請書を甲に交付したときに成立する。\n",
    "第{n}条（支払条件）\n甲は、毎月末日締めで当月に検収した物品の代金を計算し、翌月{k}日までに乙に支払う。\n",
    "第{n}条（契約期間）\n本契約の有効期間は、{d}から{e}までとする。ただし、期間満了の１か月前までに"
    "いずれの当事者からも書面による別段の申出がないときは、同一条件で更に１年間更新されるものとし、以後も同様とする。"
    "\n",
    "第{n}条（秘密保持）\n甲及び乙は、本契約に関して知り得た相手方の技術上又は営業上の情報を、"
    "相手方の書面による承諾なく第三者に開示し、又は本契約以外の目的に使用してはならない。\n",
    "第{n}条（知的財産権）\n成果物に関する著作権（著作権法第２７条及び第２８条の権利を含む。）は、"
    "委託料の支払が完了した時に乙から甲に移転する。\n",
    "第{n}条（契約不適合責任）\n検収完了後１年以内に成果物に契約不適合が発見された場合、乙は無償でこれを修補し、"
    "又は代替物を引き渡す。\n",
    "第{n}"
    "条（再委託）\n乙は、甲の事前の書面による承諾を得た場合に限り、本業務の一部を第三者に再委託することができる。\n",
    "第{n}条（損害賠償）\n甲又は乙は、本契約に違反して相手方に損害を与えたときは、その損害を賠償する。"
    "ただし、賠償額の上限は金{a}円とする。\n",
    "第{n}条（遅延損害金）\n甲が代金の支払を遅延したときは、支払期日の翌日から支払済みまで"
    "年１４．６％の割合による遅延損害金を支払う。\n",
    "第{n}条（解除）\n甲又は乙は、相手方が本契約に違反し、{k}日以内に是正されないときは、書面で通知して"
    "本契約の全部又は一部を解除することができる。\n",
    "第{n}条（反社会的勢力の排除）\n甲及び乙は、自己又は自己の役員が暴力団その他の反社会的勢力に該当しないことを"
    "表明し、将来にわたっても該当しないことを確約する。\n",
    "第{n}条（保守業務）\n乙は、本システムの保守業務を行い、甲は保守料として月額{m}円（税抜）を当月末日までに支払う。"
    "障害の連絡は、{d}以降、平日９時から１８時まで受け付ける。\n",
    "（別表{n}）\n品番　Ａ－{k}０１　単価　{p}円　数量　{q}個　金額　{s}円\n"
    "品番　Ｂ－{k}０２　単価　{p}円　数量　{q}個　金額　{s}円\n",
    "第{n}条（納期）\n乙は、個別契約に定める納期までに、物品を甲の指定する場所に納入する。"
    "納期に遅れるおそれがあるときは、直ちに甲に通知し、その指示に従う。\n",
    "第{n}条（協議）\n本契約に定めのない事項又は本契約の解釈に疑義が生じた事項は、甲乙誠実に協議のうえ定める。\n",
    "第{n}条（合意管轄）\n本契約に関する一切の紛争については、東京地方裁判所を第一審の専属的合意管轄裁判所とする。\n",
};

constexpr std::string_view TITLE =
    "システム開発及び保守業務委託契約書\n\n"
    "株式会社みなと商事（以下「甲」という。）と株式会社ソフトテック（以下「乙」という。）とは、"
    "甲の販売管理システムの開発及び保守に関し、次のとおり契約（以下「本契約」という。）を締結する。\n\n";

constexpr std::string_view CLOSING =
    "\n本契約の成立を証するため本書２通を作成し、甲乙記名押印のうえ各１通を保有する。\n\n"
    "令和６年１０月１日\n\n"
    "甲　東京都港区芝浦一丁目２番３号\n　　株式会社みなと商事\n　　代表取締役　山田太郎　　印\n\n"
    "乙　大阪府大阪市北区梅田二丁目４番５号\n　　株式会社ソフトテック\n　　代表取締役　佐藤花子　　印\n";

// Full-width digits, and comma groups in full width too, as Japanese contracts write them.
std::string full_width(std::int64_t value, bool grouped) {
    const std::string digits = std::to_string(value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A full-width comma goes before each digit that starts a group of three counted from the
        // right: for 1234567 (7 digits) that is before i = 1 and i = 4, giving １，２３４，５６７.
        if (grouped && i > 0 && (digits.size() - i) % 3 == 0) out += "，";
        // Each digit becomes three UTF-8 bytes: two fixed lead bytes, then a last byte of 0x90
        // plus the digit value.
        out += "\xEF\xBC";
        out += static_cast<char>(0x90 + (digits[i] - '0'));
    }
    return out;
}

// mt19937's output sequence is fixed by the standard, so the corpus is the same everywhere.
class Rng {
public:
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(gen_() % n); }

private:
    std::mt19937 gen_{20240401u};
};

// Years 2 to 8 of the era, months 1 to 12 and days 1 to 28, so every drawn day exists in every
// month.
std::string era_date(Rng& rng) {
    return "令和" + full_width(2 + rng.below(7), false) + "年" + full_width(1 + rng.below(12), false) + "月" +
           full_width(1 + rng.below(28), false) + "日";
}

std::string fill_clause(std::string_view clause, std::size_t article, Rng& rng) {
    // Drawn once per clause before any placeholder is read, so {a} and {t} in one clause share one
    // amount and {s} equals {p} times {q}; a draw of 99 gives 1,000,000, so {a} is 1,100,000 and
    // {t} 100,000.
    const std::int64_t amount = 10'000 * (1 + static_cast<std::int64_t>(rng.below(5'000)));
    const std::int64_t price = 100 * (1 + static_cast<std::int64_t>(rng.below(500)));
    const std::int64_t quantity = 1 + static_cast<std::int64_t>(rng.below(200));
    std::string out;
    for (std::size_t i = 0; i < clause.size(); ++i) {
        // Only '{', one byte, '}' is a placeholder; the bound check stops a read past the end, and
        // ASCII braces never match a byte inside a multi-byte UTF-8 character.
        if (clause[i] != '{' || i + 2 >= clause.size() || clause[i + 2] != '}') {
            out += clause[i];
            continue;
        }
        switch (clause[i + 1]) {
            case 'n':
                out += full_width(static_cast<std::int64_t>(article), false);
                break;
            case 'a':
                out += full_width(amount * 11 / 10, true);
                break;
            case 't':
                out += full_width(amount / 10, true);
                break;
            case 'm':
                out += full_width(1'000 * (50 + static_cast<std::int64_t>(rng.below(500))), true);
                break;
            case 'p':
                out += full_width(price, true);
                break;
            case 'q':
                out += full_width(quantity, false);
                break;
            case 's':
                out += full_width(price * quantity, true);
                break;
            case 'd':
            case 'e':
                out += era_date(rng);
                break;
            case 'k':
                out += full_width(7 + rng.below(54), false);
                break;
            default:
                // An unknown letter is copied through with its braces.
                out.append(clause.substr(i, 3));
                break;
        }
        i += 2;
    }
    return out;
}

}  // namespace

std::string contract_text(std::size_t bytes) {
    Rng rng;
    std::string out(TITLE);
    std::size_t article = 1;
    // Stops once title, clauses and closing reach the target, so the result is at least bytes long
    // and overshoots by less than one clause and its newline; a target no larger than title plus
    // closing gets no clause.
    while (out.size() + CLOSING.size() < bytes) {
        // Article numbers run 1, 2, 3 in insertion order whatever clause is picked, the table
        // entry included.
        out += fill_clause(CLAUSES[rng.below(CLAUSES.size())], article++, rng);
        out += '\n';
    }
    out += CLOSING;
    return out;
}

}  // namespace orvanta::bench
