// The shipped rules on the shipped sample documents: every sample must give the article, the
// stated amount, the tax and the risk level that samples/README.md promises.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/pipeline/engine.hpp"
#include "app/rules/rule_loader.hpp"
#include "test_support.hpp"

namespace orvanta {
namespace {

struct SampleCase {
    const char* file;
    const char* article_id;              // id of the main candidate; nullptr: no taxable type, no main
    std::optional<std::int64_t> amount;  // value of a known primary amount; nullopt: none known
    std::optional<std::int64_t> tax;     // estimated tax; nullopt: no estimate shown
    RiskLevel risk;
};

const std::vector<SampleCase>& cases() {
    static const std::vector<SampleCase> table{
        // Contract for work; tax stated separately, so the tax-exclusive amount counts.
        {"01_system_development_contract.txt", "article_2", 8000000, 10000, RiskLevel::Caution},
        // Construction within the reduced-rate period: 20,000 becomes 10,000.
        {"02_construction_contract.txt", "article_2", 35000000, 10000, RiskLevel::HighRisk},
        // Quasi-mandate: not taxable; the monthly fee x 12 is shown only for reference.
        {"03_consulting_quasi_mandate.txt", "non_taxable_mandate", 3960000, 0, RiskLevel::Safe},
        // Master contract for continuing sales: fixed 4,000 yen, no stated amount.
        {"04_basic_transaction_contract.txt", "article_7", std::nullopt, 4000, RiskLevel::HighRisk},
        // A bare purchase order is an offer, not a contract: no taxable type, not taxable as such.
        {"05_purchase_order.txt", nullptr, 840000, 0, RiskLevel::Safe},
        // Purchase order with the supplier's signature column: taxable once returned signed.
        {"06_purchase_order_with_acceptance.txt", "article_2", 1500000, 400, RiskLevel::Caution},
        // Order acceptance of a manufacturing order.
        {"07_order_acceptance.txt", "article_2", 840000, 200, RiskLevel::Caution},
        // Quotation: not a contract, not taxable as such.
        {"08_quotation.txt", nullptr, 840000, 0, RiskLevel::Safe},
        // Amendment memorandum raising the fee: taxed on the increase of 1,000,000 yen (before and
        // after stated, tax excluded), not on the contract's amount.
        {"09_amendment_memorandum.txt", "article_2", 8000000, 200, RiskLevel::Caution},
        // Amendment raising a construction price by 3,000,000 yen: the reduced rate on the increase.
        {"13_amendment_price_increase.txt", "article_2", 15000000, 500, RiskLevel::Caution},
        // Invoice for finished work: no taxable type, and an invoice is not taxable as such.
        {"14_invoice.txt", nullptr, 1500000, 0, RiskLevel::Safe},
        // Executed electronically only: no document is made, no stamp.
        {"10_electronic_contract.txt", "article_2", 2000000, std::nullopt, RiskLevel::Safe},
        // Maintenance: monthly fee x contract period (renewal does not count).
        {"11_maintenance_contract.txt", "article_2", 660000, 200, RiskLevel::HighRisk},
        // Production for a fee of exactly 3,000,000 yen (top of the 1,000 yen tier).
        {"12_production_contract.txt", "article_2", 3000000, 1000, RiskLevel::HighRisk},
        // Electronic only, said in the closing clause: no paper, no stamp, and the reduced rate of the
        // construction work brings no tax back.
        {"15_electronic_closing_clause.txt", "article_2", 5000000, std::nullopt, RiskLevel::Safe},
        // An order that asks for a separate acceptance form to be returned is an offer: no tax.
        {"16_purchase_order_offer.txt", "article_2", 1280000, std::nullopt, RiskLevel::Safe},
        // Amounts written with a yen sign and no 円; the price without tax beside its tax and total is
        // the stated amount, and the instalments of the payment schedule are parts of it.
        {"17_contract_yen_mark_amounts.txt", "article_2", 1500000, 400, RiskLevel::HighRisk},
        // Land sale with a deposit that is part of the price: the price alone counts; the
        // real-estate transfer rate applies (20,000 becomes 10,000).
        {"50_land_sale_contract.txt", "article_1_1_transfer", 48000000, 10000, RiskLevel::HighRisk},
        // Land lease for a building: the non-returnable premium counts, not the rent or the deposit.
        {"51_land_lease_with_premium.txt", "article_1_2_land_lease", 3000000, 2000, RiskLevel::HighRisk},
        // Loan with a joint guarantor signing in the loan contract itself: article 1-3 on the amount lent.
        {"52_loan_agreement.txt", "article_1_3_loan", 30000000, 20000, RiskLevel::Caution},
        // Loan note: the amount lent, not the repayment total with interest.
        {"53_loan_note.txt", "article_1_3_loan", 500000, 400, RiskLevel::HighRisk},
        // Carriage contract: the freight without the separately stated tax; the insured sum is no amount.
        {"54_transport_contract.txt", "article_1_4_transport", 1500000, 2000, RiskLevel::HighRisk},
        // Land lease with a monthly rent only: no stated amount (200 yen), not rent x period.
        {"55_land_lease_rent_only.txt", "article_1_2_land_lease", std::nullopt, 200, RiskLevel::Caution},
        // Sales master contract mentioning freight, carriage and transfer of ownership: article 7 only.
        {"56_sales_master_contract.txt", "article_7", std::nullopt, 4000, RiskLevel::HighRisk},
        // Assignment of claims: 200 yen whatever the amount of the claim (10,000 yen or more).
        {"35_assignment_of_claims.txt", "article_15_assignment", 5280000, 200, RiskLevel::HighRisk},
        // Assumption of debt by a third party with the creditor's consent: 200 yen.
        {"36_debt_assumption.txt", "article_15_debt_assumption", 3600000, 200, RiskLevel::HighRisk},
        // A notice of assignment to the debtor is not the assignment contract: not article 15.
        {"37_notice_of_assignment.txt", nullptr, 5280000, std::nullopt, RiskLevel::Unknown},
        // Assumption of performance binds the assuming party to the debtor only: not article 15.
        {"38_performance_assumption.txt", nullptr, 3600000, std::nullopt, RiskLevel::Unknown},
        // Receipt for sales proceeds, no tax stated separately: the total is the stated amount.
        {"40_sales_receipt.txt", "article_17_sales_receipt", 1320000, 400, RiskLevel::HighRisk},
        // Under 50,000 yen: not taxed.
        {"41_small_receipt.txt", "article_17_sales_receipt", 38500, 0, RiskLevel::Safe},
        // 54,780 yen with 内消費税等 4,980 yen: 49,800 yen counts, under 50,000.
        {"42_receipt_tax_included.txt", "article_17_sales_receipt", 49800, 0, RiskLevel::Safe},
        // Tax-excluded amount and tax stated separately: 2,000,000 (not 2,200,000) counts.
        {"43_receipt_tax_separate.txt", "article_17_sales_receipt", 2000000, 400, RiskLevel::HighRisk},
        // A private person selling a belonging: outside business, not taxed.
        {"44_private_sale_receipt.txt", "article_17_sales_receipt", 300000, 0, RiskLevel::Safe},
        // Paid by credit card, and says so: not a receipt of money.
        {"45_card_payment_receipt.txt", "article_17_sales_receipt", 150000, 0, RiskLevel::Caution},
        // A deposit (敷金) is not sales proceeds: 200 yen whatever the amount.
        {"46_deposit_receipt.txt", "article_17_non_sales_receipt", 1200000, 200, RiskLevel::HighRisk},
        // Absorption-type merger under the Companies Act: 40,000 yen per document, no stated amount.
        {"60_merger_contract.txt", "article_5_merger", std::nullopt, 40000, RiskLevel::HighRisk},
        // Absorption-type company split: 40,000 yen; its debt-assumption clause and the schedule it
        // cites ask for a check, not for another article.
        {"61_absorption_split_contract.txt", "article_5_merger", std::nullopt, 40000, RiskLevel::Caution},
        // A business transfer is no merger: article 1-1 on the transfer price, no reduced rate.
        {"62_business_transfer_contract.txt", "article_1_1_transfer", 30000000, 20000, RiskLevel::HighRisk},
        // A fixed deposit certificate issued by a bank: 200 yen per certificate; the deposit amount is
        // found, but the tax does not depend on it.
        {"63_fixed_deposit_certificate.txt", "article_8_deposit_certificate", 3000000, 200, RiskLevel::HighRisk},
        // A deposit of money between two companies: 200 yen whatever the sum; the sum is only the amount found.
        {"64_money_deposit_contract.txt", "article_14_deposit", 20000000, 200, RiskLevel::HighRisk},
        // A warehouse deposit of goods: no deposit of money, no contract for work, no article 7 transaction.
        // A due-care clause alone is no mandate; the goods deposit is outside the schedule. The storage fee
        // per pallet and month is a unit price (the quantity is not fixed), so no amount is known.
        {"65_warehouse_goods_deposit.txt", nullptr, std::nullopt, 0, RiskLevel::Caution},
        // Construction contract as a PDF with a text layer: tax stated separately, reduced rate.
        {"contract.pdf", "article_2", 15000000, 10000, RiskLevel::HighRisk},
        // Order-form workbook with an acceptance column: the subtotal beside a separate tax is the
        // stated amount; taxable only once returned sealed, so the tool asks for a check. As issued
        // no taxable type stands, and the reduced rate brings no tax back to the placeholder.
        {"order_form.xlsx", nullptr, 1730000, std::nullopt, RiskLevel::Caution},
        // A joint guarantee of an existing loan, made on its own: 200 yen whatever the debt; the loan
        // principal is shown only as the amount found.
        {"30_joint_guarantee_contract.txt", "article_13_guarantee", 30000000, 200, RiskLevel::HighRisk},
        // An employment guarantee (身元保証書): not taxable (a non-taxable item of article 13), so 0 yen;
        // its limit is no stated amount.
        {"31_employment_guarantee.txt", nullptr, std::nullopt, 0, RiskLevel::Safe},
        // A joint guarantor inside a contract for work: the contract for work decides (article 2, reduced
        // rate), with a check of the guarantee clause.
        {"32_construction_contract_with_guarantor.txt", "article_2", 12000000, 10000, RiskLevel::Caution},
        // 保証 of the system's functions is a warranty, not a guarantee of a debt.
        {"33_system_development_with_warranty.txt", "article_2", 4000000, 2000, RiskLevel::HighRisk},
        // A joint guarantor inside a building lease: the lease decides (not taxable); the tool finds no
        // taxable type (UNKNOWN, no tax) and its review points ask for a check of the clause.
        {"34_office_lease_with_guarantor.txt", nullptr, std::nullopt, std::nullopt, RiskLevel::Unknown},
        // A bank's ordinary deposit passbook: 200 yen per book and year; the balances are no stated amount.
        {"66_passbook.txt", "article_18_passbook", std::nullopt, 200, RiskLevel::HighRisk},
    };
    return table;
}

std::filesystem::path samples_dir() {
    return test::source_dir() / "samples";
}

TEST(Samples, EverySampleFileHasAnExpectedAnswer) {
    std::set<std::string> listed;
    for (const auto& c : cases()) listed.insert(c.file);
    std::set<std::string> on_disk;
    for (const auto& entry : std::filesystem::directory_iterator(samples_dir())) {
        const auto ext = entry.path().extension();
        if (ext == ".txt" || ext == ".pdf" || ext == ".xlsx" || ext == ".docx") {
            on_disk.insert(entry.path().filename().string());
        }
    }
    EXPECT_EQ(on_disk, listed);
}

TEST(Samples, ShippedRulesGiveTheDocumentedAnswers) {
    const RuleSet rules = load_rules(test::shipped_rules_dir());
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.file);
        const DeterminationResult r = run_determination(samples_dir() / c.file, rules);

        const ArticleCandidate* main = r.main();
        if (c.article_id == nullptr) {
            EXPECT_EQ(main, nullptr);
            EXPECT_FALSE(r.article_candidates.empty());  // the candidates stay listed
        } else {
            ASSERT_NE(main, nullptr);
            EXPECT_EQ(main->article_id, std::string(c.article_id));
            EXPECT_FALSE(main->level == ArticleLevel::Low && main->score < 0.3) << main->score;
        }

        std::optional<std::int64_t> known_amount;
        if (r.primary_amount && r.primary_amount->amount_status == AmountStatus::Known)
            known_amount = r.primary_amount->value;
        EXPECT_EQ(known_amount, c.amount);

        EXPECT_EQ(r.estimated_tax, c.tax) << r.estimated_tax_note;
        EXPECT_EQ(r.risk_level, c.risk);
    }
}

// Short documents that pin down decisions of the rule data which the samples do not show.
struct ShortCase {
    const char* name;
    const char* text;
    const char* article_id;
    std::optional<std::int64_t> amount;
    std::optional<std::int64_t> tax;
    const char* title = nullptr;  // checked with the kind when given
    const char* kind = nullptr;
};

TEST(Samples, ShippedRulesOnShortDocuments) {
    const RuleSet rules = load_rules(test::shipped_rules_dir());
    const ShortCase cases[] = {
        // A tax-inclusive amount with the tax stated inside: the tax-exclusive amount counts.
        {"tax_inside_brackets",
         "業務委託契約書\n乙は本システムを完成させ納入する。\n委託料は金1,100,000円（税込、うち消費税額100,"
         "000円）とする。\n",
         "article_2", 1000000, 200},
        // "(税込)" after a monthly fee keeps it a monthly fee: 220,000 x 12 months.
        {"monthly_fee_tax_included",
         "ビル清掃業務委託契約書\n乙は本社ビルを常に清潔な状態に保つよう清掃を行う。\n委託料は月額220,"
         "000円（税込）とする。\n"
         "契約期間は令和7年4月1日から令和8年3月31日までの1年間とする。\n",
         "article_2", 2640000, 1000},
        // A table line "消費税：" is a separately stated tax.
        {"tax_with_colon",
         "業務委託契約書\n乙は本システムを完成させ納入する。\n契約金額：8,800,000円\n消費税：800,000円\n", "article_2",
         8000000, 10000},
        // An individual contract cites its master contract but is not an article 7 document.
        {"individual_contract",
         "個別契約書\n甲と乙とは、令和7年3月20日付ソフトウェア開発業務委託基本契約書に基づき、次のとおり個別契約（以下"
         "「本個別契約」"
         "という。）を締結する。\n成果物：プログラム一式\n納期：令和7年9月30日（検収後支払）\n委託料：金3,300,"
         "000円（うち消費税額300,000円）\n",
         "article_2", 3000000, 1000},
        // An order that cites the supplier's quotation is a contract document.
        {"order_citing_quotation",
         "注文書\n貴社御見積書（No.Q-2025-"
         "118）に基づき、下記のとおり注文いたします。\n件名：検査治具の製作\n小計（税抜） 840,000円\n"
         "消費税額（10%） 84,000円\n合計 924,000円\n",
         "article_2", 840000, 200},
        // A quotation for construction work made in the reduced-rate period: no contract, no tax, the
        // reduced rate included.
        {"construction_quotation",
         "御見積書\n見積日：令和7年5月1日\n株式会社みなと商事 御中\n件名：倉庫増築工事\n"
         "建設工事の請負として、本工事を完成させ引き渡します。\n御見積金額 金5,500,000円（うち消費税額500,000円）\n",
         "article_2", 5000000, std::nullopt},
        // A due-care clause in a lease of machinery is no mandate: no "not taxable" answer of 0 yen; no
        // taxable type is found and no estimate shown.
        {"machinery_lease_with_due_care",
         "機械賃貸借契約書\n甲は乙に対し、下記の機械を賃貸し、乙はこれを賃借する。\n"
         "乙は、善良な管理者の注意をもって本件機械を使用し、保管する。\n賃料は月額50,"
         "000円とし、毎月末日までに支払う。\n",
         nullptr, std::nullopt, std::nullopt},
        // A contract for work that mentions borrowing in passing is no loan contract.
        {"service_contract_mentioning_a_loan",
         "経理業務委託契約書\n乙は、甲の月次決算、資金繰り表の作成及び金融機関からの借入に関する資料の作成を行い、"
         "毎月の成果物として月次報告書を納入する。\n委託料は金440,000円（うち消費税額40,000円）とする。\n",
         "article_2", 400000, 200},
        // An assignment of a claim below 10,000 yen is not taxable.
        {"small_assignment",
         "債権譲渡契約書\n甲は、乙に対し、甲が丙に対して有する立替金債権（以下「本件債権」という。）を譲渡し、"
         "乙はこれを譲り受ける。\n債権額：金8,000円\n",
         "article_15_assignment", 8000, 0},
        // A ban on assigning the fee leaves a contract for work what it is.
        {"contract_for_work_with_assignment_ban",
         "業務委託契約書\n乙は本システムを完成させ納入する。\n委託料は金1,100,000円（税込、うち消費税額100,"
         "000円）とする。\n乙は、甲の承諾を得ないで、本契約に基づく委託料債権を第三者に譲渡してはならない（債権"
         "譲渡の禁止）。\n",
         "article_2", 1000000, 200},
        // A notice that a payment arrived evidences its receipt: a receipt.
        {"payment_notice",
         "入金確認のお知らせ\n株式会社みなと商事 御中\n下記のとおりご入金を確認いたしました。\n入金日 2025年7月31日\n"
         "入金額 880,000円\n",
         "article_17_sales_receipt", 880000, 200},
        // The usual hand-written receipt: a yen-sign amount line and 正に受領.
        {"yen_sign_receipt",
         "領収証\n株式会社青葉商会 御中\n¥ 88,000-\n但し、8月分コンサルティング料として\n"
         "上記の金額正に受領いたしました。\n令和7年8月31日\n株式会社みなとコンサルティング\n",
         "article_17_sales_receipt", 88000, 200},
        // A debit card pays at once: unlike a credit card, the receipt stays a receipt of money.
        {"debit_card_receipt",
         "領収書\n株式会社みなと商事 様\n金 165,000円也\n（内消費税等 15,000円）\n但し 応接セット代として\n"
         "上記金額を領収いたしました。\nお支払方法：デビットカード\n",
         "article_17_sales_receipt", 150000, 200},
        // The reduced rate follows the signing date, not the start of the construction term: a term
        // starting inside the period, signed after it (ordinary 2,000 yen), and the reverse (1,000 yen).
        {"construction_signed_after_the_period",
         "工事請負契約書\n1.工事名 倉庫増築工事\n2.工期 着工 令和9年3月15日\n完成 令和9年9月30日\n"
         "3.請負代金額 金5,500,000円\nうち消費税及び地方消費税の額 金500,000円\n"
         "受注者は、設計図書に従って工事を完成させ、これを発注者に引き渡す。\n"
         "この契約の証として本書2通を作成し、発注者及び受注者が記名押印のうえ、各自1通を保有する。\n"
         "令和9年4月2日\n発注者 株式会社みなと商事\n受注者 株式会社青葉建設\n",
         "article_2", 5000000, 2000},
        {"construction_signed_inside_the_period",
         "工事請負契約書\n1.工事名 倉庫増築工事\n2.工期 着工 令和9年4月10日\n完成 令和9年9月30日\n"
         "3.請負代金額 金5,500,000円\nうち消費税及び地方消費税の額 金500,000円\n"
         "受注者は、設計図書に従って工事を完成させ、これを発注者に引き渡す。\n"
         "この契約の証として本書2通を作成し、発注者及び受注者が記名押印のうえ、各自1通を保有する。\n"
         "令和9年3月25日\n発注者 株式会社みなと商事\n受注者 株式会社青葉建設\n",
         "article_2", 5000000, 1000},
        // A sales master contract for three months without renewal is no article 7 document, and a sale
        // of goods is no other taxable type.
        {"three_month_master_contract",
         "商品売買基本契約書\n株式会社みなと商事（以下「甲」という。）と株式会社青葉化成（以下「乙」という。）とは、"
         "甲が乙から継続して購入する樹脂成形品の売買について、次のとおり基本契約を締結する。\n"
         "第1条（個別契約）個別の売買は、甲の注文書と乙の注文請書により個別契約として成立する。\n"
         "第2条（代金の支払）甲は、毎月末日締めで翌月末日までに代金を支払う。\n"
         "第3条（契約期間）本契約の有効期間は、令和8年4月1日から令和8年6月30日までとする。\n"
         "令和8年3月25日\n甲 株式会社みなと商事\n乙 株式会社青葉化成\n",
         nullptr, std::nullopt, std::nullopt},
        // A carriage master contract with a rate table and no fare stated: article 7 decides.
        {"carriage_master_contract_without_amount",
         "運送基本契約書\n株式会社みなと商事（以下「甲」という。）と青葉運輸株式会社（以下「乙」という。）とは、"
         "甲の製品の継続的な運送について、次のとおり基本契約を締結する。\n"
         "第1条（個別契約）個々の運送は、甲の運送依頼書により個別契約として成立する。\n"
         "第2条（運賃）運賃は別表の運賃単価表による。\n"
         "第3条（支払方法）甲は、毎月末日締めで翌月末日までに運賃を支払う。\n"
         "第4条（契約期間）契約期間は令和8年4月1日から1年間とし、自動更新とする。\n"
         "令和8年3月25日\n甲 株式会社みなと商事\n乙 青葉運輸株式会社\n",
         "article_7", std::nullopt, 4000},
        // A contract for work that states no fee and cites nothing for it: the tax of a contract
        // without a stated amount; citing the quotation for the fee withholds it.
        {"contract_for_work_without_amount",
         "システム開発業務委託契約書\n乙は、甲の販売管理システムを開発して完成させ、甲に納入する。\n"
         "甲は、納入された成果物の検収を行う。\n委託料は、甲乙協議のうえ別途定める。\n",
         "article_2", std::nullopt, 200},
        {"contract_for_work_citing_the_quotation",
         "システム開発業務委託契約書\n乙は、甲の販売管理システムを開発して完成させ、甲に納入する。\n"
         "甲は、納入された成果物の検収を行う。\n委託料は、乙の見積書に基づき支払う。\n",
         "article_2", std::nullopt, std::nullopt},
        // Amounts with a yen sign and no 円, in a table drawn with tabs: each figure takes the label at the
        // start of its row, so the instalments are neither taxes nor the stated amount.
        {"yen_sign_tab_table",
         "工事請負契約書\n受注者は本工事を完成させ発注者に引き渡す。\n請負代金\t¥2,200,000（税込）\n"
         "うち消費税額\t¥200,000\n支払条件\n着手時\t￥1,000,000-\n完成引渡時\t¥1,200,000.-\n",
         "article_2", 2000000, 400},
        // A ruled table: the tax is taken from the total it sits with, not from a larger figure elsewhere.
        {"ruled_table_with_a_larger_figure",
         "業務委託契約書\n乙は本システムを完成させ納入する。\n│委託料│1,100,000円│\n│うち消費税額│100,000円│\n"
         "乙は、本件業務の遂行に当たり、甲の定める情報セキュリティに関する規程を遵守し、業務上知り得た甲の"
         "秘密を第三者に開示してはならない。\n乙が本契約に関して賠償する額は、5,000,000円を超えないものとする。\n",
         "article_2", 1000000, 200},
        // A tax that the order says is paid on top is in no figure: the price stands as written.
        {"tax_paid_on_top",
         "業務委託契約書\n乙は本システムを完成させ納入する。\n委託料は金1,000,000円とする。\n"
         "消費税額100,000円は別途支払うものとする。\n",
         "article_2", 1000000, 200},
        // A fare per trip is a rate, not the stated amount: no amount is known and the tax waits for review.
        {"fare_per_trip",
         "運送契約書\n乙は甲の貨物を甲の指定する場所まで運送する。\n運賃は金80,000円（1運行当たり）とする。\n",
         "article_1_4_transport", std::nullopt, std::nullopt},
        // A monthly fee "(税別)" with a fixed term: the fee times the months, the term written in words or
        // by its two dates.
        {"monthly_fee_tax_excluded_term_in_words",
         "保守業務委託契約書\n乙は本システムを常に正常に稼働する状態に維持する。\n委託料は月額100,"
         "000円（税別）とする。\n"
         "本契約の期間は令和7年4月1日から令和8年3月31日までの1年間とする。\n",
         "article_2", 1200000, 400},
        {"monthly_fee_tax_excluded_term_by_dates",
         "保守業務委託契約書\n乙は本システムを常に正常に稼働する状態に維持する。\n委託料は月額100,"
         "000円（税別）とする。\n"
         "契約期間：令和7年4月1日から令和8年3月31日まで\n",
         "article_2", 1200000, 400},
        // Goods received are not money received: a delivery receipt is no article 17 document.
        {"goods_receipt",
         "受領書\n株式会社みなと商事 御中\n下記の物品を正に受領いたしました。\n品名 ノートパソコン 10台\n"
         "金額 合計 1,320,000円\n",
         nullptr, 1320000, std::nullopt},
        // Headings typed with blanks between their characters name the document as well.
        {"spaced_receipt",
         "領 収 書\n株式会社青葉商会 様\n金 88,000円也\n但し、8月分コンサルティング料として\n"
         "上記金額を正に領収いたしました。\n令和7年8月31日\n株式会社みなとコンサルティング\n",
         "article_17_sales_receipt", 88000, 200, "領収書", "receipt"},
        {"spaced_loan_note",
         "借 用 証 書\n佐藤次郎 殿\n金 3,000,000円\n私は、貴殿より上記金額を正に借用いたしました。\n"
         "返済期日 令和8年3月31日\n利息 年3%\n令和7年4月1日\n借主 山田太郎\n",
         "article_1_3_loan", 3000000, 2000, "借用証書", "loan_contract"},
        // A quotation is no contract: whatever the placeholder, no contract tax.
        {"spaced_quotation",
         "御 見 積 書\n株式会社青葉商会 御中\n下記のとおりお見積り申し上げます。\n件名：事務所内装工事\n"
         "見積金額 1,650,000円（税込）\n有効期限：発行日より30日\n株式会社みなと工務店\n",
         nullptr, 1650000, 0, "御見積書", "quotation"},
        // A receipt that cites the loan contract it is paid under is a receipt: the contract named
        // in its body is no title, though the loan's own words make a loan candidate.
        {"receipt_citing_a_loan_contract",
         "領 収 書\n株式会社青葉商会 様\n金 1,100,000円也\n但し、令和6年4月1日付金銭消費貸借契約書に基づく"
         "貸付金の返済金として（借入元金の分割返済、返済期日 令和7年8月31日）\n上記金額を正に領収いたしました。\n"
         "令和7年8月31日\n株式会社みなとファイナンス\n",
         "article_17_non_sales_receipt", 1100000, 200, "領収書", "receipt"},
        // Likewise a receipt from the guarantor citing the guarantee contract: no guarantee document.
        {"receipt_citing_a_guarantee_contract",
         "領収書\n株式会社青葉商会 様\n金 880,000円也\n但し、令和6年4月1日付連帯保証契約書に基づき、主たる債務者に"
         "代わりお支払いいただいた3月分商品代金として\n上記金額を正に領収いたしました。\n令和7年8月31日\n"
         "株式会社みなと商事\n",
         "article_17_sales_receipt", 880000, 200, "領収書", "receipt"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.write(std::string(c.name) + ".txt", c.text);
        const DeterminationResult r = run_determination(path, rules);
        if (c.kind) {
            EXPECT_EQ(r.document_title, c.title);
            EXPECT_EQ(r.document_kind, c.kind);
        }
        const ArticleCandidate* main = r.main();
        if (c.article_id == nullptr) {
            EXPECT_EQ(main, nullptr);
        } else {
            ASSERT_NE(main, nullptr);
            EXPECT_EQ(main->article_id, std::string(c.article_id));
        }
        std::optional<std::int64_t> known_amount;
        if (r.primary_amount && r.primary_amount->amount_status == AmountStatus::Known)
            known_amount = r.primary_amount->value;
        EXPECT_EQ(known_amount, c.amount);
        EXPECT_EQ(r.estimated_tax, c.tax) << r.estimated_tax_note;
    }
}

// No taxable type found: a kind that is not taxable as such owes 0 yen and is SAFE, with a review
// point naming it; any other document gets no figure and UNKNOWN.
TEST(Samples, NoTaxableTypeByKind) {
    const RuleSet rules = load_rules(test::shipped_rules_dir());
    struct Case {
        const char* name;
        const char* text;
        const char* kind;  // named in the review point; empty: none
        std::optional<std::int64_t> tax;
        RiskLevel risk;
    };
    const Case cases[] = {
        {"delivery_note",
         "納品書\n株式会社みなと商事 御中\n下記のとおり納品いたしました。\n品名 トナーカートリッジ 20本\n"
         "合計金額 132,000円\n",
         "納品書", 0, RiskLevel::Safe},
        {"statement",
         "取引明細書\n株式会社みなと商事 御中\n令和7年9月分のお取引明細です。\n9月3日 コピー用紙 33,000円\n"
         "9月17日 トナー 99,000円\n合計 132,000円\n",
         "明細書", 0, RiskLevel::Safe},
        {"invoice",
         "請求書\n株式会社みなと商事 御中\n9月分の保守料を下記のとおりご請求いたします。\nご請求金額 55,000円\n"
         "お支払期限 令和7年10月31日\n",
         "請求書", 0, RiskLevel::Safe},
        {"notice", "お知らせ\n株式会社みなと商事 御中\n弊社の本社所在地が令和7年10月1日より下記に変わります。\n", "",
         std::nullopt, RiskLevel::Unknown},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DeterminationResult r = run_determination(dir.write(std::string(c.name) + ".txt", c.text), rules);
        EXPECT_EQ(r.main(), nullptr);
        EXPECT_EQ(r.estimated_tax, c.tax) << r.estimated_tax_note;
        EXPECT_EQ(r.risk_level, c.risk);
        const std::string point = std::string("「") + c.kind + "」はそれ自体では課税文書に当たりません。";
        const bool named = std::any_of(r.needs_review_points.begin(), r.needs_review_points.end(),
                                       [&](const std::string& p) { return p.rfind(point, 0) == 0; });
        EXPECT_EQ(named, std::string(c.kind) != "");
    }
}

}  // namespace
}  // namespace orvanta
