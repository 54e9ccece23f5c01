/*
 * Pins a fixed country table of phone codes and masks, then the formatting that depends on it. The
 * table tests hold the rows, their order, alternative codes and mask shapes. The formatting tests
 * send digits through NumbraMask::apply and TransformerHelper::prettyDirectionTransformer, which
 * match a number to a row by its leading code and fill that row's mask. Row order is part of the
 * behaviour: for a code shared by several rows, such as +44 for GB and GG, the expected results
 * favour the earlier row.
 */
#include "models/helpers/transformer_helper.h"
#include "models/phone_mask/numbra_mask.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace merrow;

namespace {

// Country code and main calling code of every row, in table order.
constexpr auto kTableOrder =
    "AF +93, AL +355, DZ +213, US +1, AS +1, AD +376, AO +244, AI +1, AG +1, AR +54, AM +374, AW +297, AU +61, "
    "AT +43, AZ +994, BS +1, BH +973, BD +880, BB +1, BY +375, BE +32, BZ +501, BJ +229, BM +1, BT +975, BA +387, "
    "BW +267, BR +55, IO +246, BG +359, BF +226, BI +257, KH +855, CM +237, CA +1, CV +238, KY +1, CF +236, TD +235, "
    "CL +56, CN +86, CX +61, CO +57, KM +269, CG +242, CK +682, CR +506, HR +385, CU +53, CY +357, CZ +420, DK +45, "
    "DJ +253, DM +1767, DO +1809, EC +593, EG +20, SV +503, GQ +240, ER +291, EE +372, ET +251, FO +298, FJ +679, "
    "FI +358, FR +33, GF +594, PF +689, GA +241, GM +220, GE +995, DE +49, GH +233, GI +350, GR +30, GL +299, GD +1, "
    "GP +590, GU +1, GT +502, GN +224, GW +245, GY +592, HT +509, VA +379, HN +504, HU +36, HU +06, IS +354, IN +91, "
    "ID +62, IQ +964, IE +353, IL +972, IT +39, JM +1, JP +81, JO +962, KZ +7, KE +254, KI +686, KW +965, KG +996, "
    "LV +371, LB +961, LS +266, LR +231, LI +423, LT +370, LU +352, MG +261, MW +265, MY +60, MV +960, ML +223, "
    "MT +356, MH +692, MQ +596, MR +222, MU +230, YT +262, MX +52, MC +377, MN +976, ME +382, MS +1, MA +212, MM +95, "
    "NA +264, NR +674, NP +977, NL +31, AN +599, NC +687, NZ +64, NI +505, NE +227, NG +234, NU +683, NF +672, MP +1, "
    "NO +47, OM +968, PK +92, PW +680, PA +507, PG +675, PY +595, PE +51, PH +63, PL +48, PT +351, PR +1939, QA +974, "
    "RO +40, RW +250, WS +685, SM +378, SA +966, SN +221, RS +381, SC +248, SL +232, SG +65, SK +421, SI +386, "
    "SB +677, ZA +27, SS +211, ES +34, LK +94, SD +249, SR +597, SZ +268, SE +46, CH +41, TJ +992, TH +66, TG +228, "
    "TK +690, TO +676, TT +1, TN +216, TR +90, TM +993, TC +1, TV +688, UG +256, UA +380, AE +971, GB +44, UY +598, "
    "UZ +998, VU +678, WF +681, YE +967, ZM +260, ZW +263, BO +591, BN +673, CD +243, CI +225, FK +500, GG +44, "
    "HK +852, IR +98, KP +850, KR +82, LA +856, LY +218, MO +853, MK +389, FM +691, MD +373, MZ +258, PS +970, "
    "RE +262, RU +7, BL +590, SH +290, KN +1, LC +1, MF +590, PM +508, VC +1, ST +239, SO +252, SY +963, TW +886, "
    "TZ +255, TL +670, VE +58, VN +84, VG +1, VI +1";

// Searches by country and main code together, since the country alone is ambiguous: HU is listed
// with +36 and with +06. The reference points into the storage behind countries(), which must
// outlive the call. An unknown pair throws, which GoogleTest reports as a failure of the calling
// test.
const NumbraMaskCountry &row(const char *iso, const char *code)
{
    for (const auto &country : NumbraMask::countries())
        if (country.countryCode == QLatin1String(iso) && country.phoneCode == QLatin1String(code))
            return country;
    throw std::runtime_error("no such row");
}

} // namespace

TEST(NumbraMaskTable, RowsAndOrder)
{
    // The text is cut at comma plus space, so each wrapped line of kTableOrder but the last must
    // keep that separator before its closing quote, or two rows merge.
    const QStringList expected = QString::fromLatin1(kTableOrder).split(QStringLiteral(", "));
    const auto countries = NumbraMask::countries();
    // Both sizes are asserted because the loop indexes countries with positions taken from
    // expected; a shorter table would be read past its end.
    ASSERT_EQ(countries.size(), 235u);
    ASSERT_EQ(expected.size(), 235);
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_EQ(countries[i].countryCode + QLatin1Char(' ') + countries[i].phoneCode, expected.at(i)) << i;
    // Positions count from 0: 87 is the HU +06 row, directly after HU +36 at 86.
    EXPECT_EQ(countries[87].name, "Hungary (Alternative)");
    EXPECT_EQ(countries[198].name, "Bolivia, Plurinational State of");
    EXPECT_EQ(countries[234].name, "Virgin Islands, U.S.");
    // The length counts digits without the plus sign: +441534 has seven characters but six digits.
    EXPECT_EQ(NumbraMask::longestCodeLength(), 6);
}

TEST(NumbraMaskTable, AlternativeCodes)
{
    EXPECT_EQ(row("CA", "+1").alternativePhoneCodes,
              QStringList({"+1204", "+1236", "+1226", "+1306", "+1367", "+1403", "+1506", "+1709", "+1782", "+1867"}));
    EXPECT_EQ(row("KZ", "+7").alternativePhoneCodes, QStringList({"+87", "+77", "+76"}));
    EXPECT_EQ(row("RU", "+7").alternativePhoneCodes, QStringList({"+89", "+88", "+83", "+84", "+79"}));
    EXPECT_EQ(row("GG", "+44").alternativePhoneCodes,
              QStringList({"+441534", "+447700", "+447797", "+447829", "+447937"}));
    EXPECT_EQ(row("RE", "+262").alternativePhoneCodes,
              QStringList({"+262262", "+262263", "+262692", "+262693", "+262976"}));
    EXPECT_EQ(row("VA", "+379").alternativePhoneCodes, QStringList({"+39"}));
    int rowsWithAlternatives = 0;
    for (const auto &country : NumbraMask::countries())
        rowsWithAlternatives += country.alternativePhoneCodes.isEmpty() ? 0 : 1;
    // The total guards the rows not spelled out above, where an added or emptied list would
    // otherwise go unnoticed.
    EXPECT_EQ(rowsWithAlternatives, 27);
}

TEST(NumbraMaskTable, EveryMaskIsWellFormed)
{
    static const QRegularExpression allowed(QStringLiteral("^[+#0-9 ()\\-.]+$"));
    std::set<QString> names;
    for (const auto &country : NumbraMask::countries()) {
        SCOPED_TRACE(country.name.toStdString());
        EXPECT_TRUE(allowed.match(country.mask).hasMatch()) << country.mask.toStdString();
        EXPECT_TRUE(names.insert(country.name).second);
        EXPECT_EQ(country.countryCode.size(), 2);
        EXPECT_TRUE(country.phoneCode.startsWith('+'));
        // The mask's leading code digits are the main code (or all "#" for a code written as digits).
        if (country.mask.startsWith('+') && country.mask.at(1).isDigit()) {
            // The space after the code makes the whole code count: for +7, a mask starting with
            // "+79 " fails. Masks starting with +#, or without a plus sign like RW's, skip this
            // check.
            EXPECT_TRUE(country.mask.startsWith(country.phoneCode + ' ')) << country.mask.toStdString();
        }
        // Room for at least a short national number.
        EXPECT_GE(country.mask.count('#'), 4);
    }
}

TEST(NumbraMaskTable, NamedMasks)
{
    const std::vector<std::tuple<const char *, const char *, const char *>> cases = {
        {"US", "+1", "+# (###) ### ####"},    {"DM", "+1767", "+#### ### ####"},     {"DO", "+1809", "+#### ### ####"},
        {"PR", "+1939", "+#### ### ####"},    {"RU", "+7", "+# (###) ###-##-##"},    {"KZ", "+7", "+# (###) ### ####"},
        {"UA", "+380", "+### ## ### ####"},   {"BY", "+375", "+### (##) ###-##-##"}, {"GB", "+44", "+## #### ######"},
        {"GG", "+44", "+## (#) #### ######"}, {"DE", "+49", "+## ## #########"},     {"FR", "+33", "+## # ## ## ## ##"},
        {"BR", "+55", "+## (##) ####-####"},  {"NZ", "+64", "+## (#) ### ####"},     {"PL", "+48", "+## ## ### ####"},
        {"BG", "+359", "+### # ### ####"},    {"HU", "+36", "+## # ### ####"},       {"HU", "+06", "+## # ### ####"},
        {"VA", "+379", "+### #### #######"},  {"RW", "+250", "### ### ###"},
    };
    for (const auto &[iso, code, mask] : cases)
        EXPECT_EQ(row(iso, code).mask, mask) << iso;
    // Rows with a longer code, such as DM with +1767, don't equal +1 and so may keep their own
    // mask.
    for (const auto &country : NumbraMask::countries())
        if (country.phoneCode == "+1") {
            EXPECT_EQ(country.mask, "+# (###) ### ####") << country.name.toStdString();
        }
}

TEST(NumbraMask, DisplayForms)
{
    // 74951234567 matches no code longer than +7, where KZ comes before RU, so it gets the KZ
    // spacing; 79161234567 matches RU's longer +79 and gets hyphens. 89161234567 matches +89 but
    // is shown with the main code, its leading 8 becoming 7. Digits left when the mask is full
    // follow after a space, as in +1 (234) 567 8901 2345678. Without a country, 999123456 is
    // grouped but gets no plus sign.
    const std::vector<std::pair<QString, QString>> cases = {
        {"380441234567", "+380 44 123 4567"},
        {"79161234567", "+7 (916) 123-45-67"},
        {"89161234567", "+7 (916) 123-45-67"},
        {"74951234567", "+7 (495) 123 4567"},
        {"77011234567", "+7 (701) 123 4567"},
        {"12125551234", "+1 (212) 555 1234"},
        {"12045551234", "+1 (204) 555 1234"},
        {"17675551234", "+1767 555 1234"},
        {"447700900123", "+44 (7) 7009 00123"},
        {"442071234567", "+44 2071 234567"},
        {"447911123456", "+44 7911 123456"},
        {"0612345678", "+06 1 234 5678"},
        {"3312345678", "+33 1 23 45 67 8"},
        {"123456789012345678", "+1 (234) 567 8901 2345678"},
        {"999123456", "999 123 456"},
        {"250788123456", "+250 788 123 456"},
        {"375291234567", "+375 (29) 123-45-67"},
        {"4930123456789", "+49 30 123456789"},
        {"262269123456", "+262 269 12 34 56"},
        {"+38 (044) 123-45-67", "+380 44 123 4567"},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(TransformerHelper::prettyDirectionTransformer(input), expected) << input.toStdString();
}

TEST(NumbraMask, MainCodeBeatsAlternativeCodeOfTheSameLength)
{
    // The ranking is longer code first, then main code before alternative, then table order. If
    // table order came before the second rule, 390612345678 would go to VA instead of IT.
    const NumbraMask mask;
    // +39 is Italy's main code and an alternative code of the Vatican row listed earlier.
    auto result = mask.apply("390612345678");
    EXPECT_EQ(result.countryCode, "IT");
    EXPECT_EQ(result.phone, "39 061 234 5678");
    // +84 is Viet Nam's main code and an alternative code of the Russian row listed earlier.
    result = mask.apply("84912345678");
    EXPECT_EQ(result.countryCode, "VN");
    EXPECT_EQ(result.phone, "84 91 234 5678");
    // A longer alternative code still wins over a shorter main code.
    EXPECT_EQ(mask.apply("447797123456").countryCode, "GG");
    EXPECT_EQ(mask.apply("89161234567").countryCode, "RU");
}

TEST(NumbraMask, ResultFieldsAndFailurePaths)
{
    const NumbraMask mask;
    const NumbraMaskResult ua = mask.apply("380441234567");
    // A matched number comes back without the plus sign although its mask has one, while the
    // unmatched number below keeps it.
    EXPECT_EQ(ua.phone, "380 44 123 4567");
    EXPECT_EQ(ua.countryName, "Ukraine");
    EXPECT_EQ(ua.countryCode, "UA");
    EXPECT_EQ(ua.phoneCode, "+380");
    EXPECT_EQ(ua.mask, "+### ## ### ####");

    // The walk stops with the digits.
    EXPECT_EQ(mask.apply("1212").phone, "1 (212");
    // No digits: empty phone, no country.
    EXPECT_EQ(mask.apply("abc"), NumbraMaskResult{});
    EXPECT_EQ(mask.apply(""), NumbraMaskResult{});
    // No country: the default mask over the number as given.
    const NumbraMaskResult none = mask.apply("999123456");
    EXPECT_EQ(none.phone, "+999 123 456");
    EXPECT_FALSE(none.hasCountry());
    // A very long number keeps every digit.
    const QString longNumber(10'000, QLatin1Char('7'));
    // The number is far longer than a mask, so this holds only if surplus digits are appended and
    // not cut off.
    EXPECT_EQ(NumbraMask::sanitize(mask.apply(longNumber).phone), longNumber);

    EXPECT_EQ(NumbraMask::sanitize("+38 (044) 12a3"), "38044123");
    // The 1 fills the first placeholder, and the space and bracket are written only because the 2
    // still needs a place. With no digit left, the closing bracket is not added.
    EXPECT_EQ(NumbraMask::applyMask("+# (###)", "12"), "+1 (2");
    // A digit written in the mask uses up the same digit of the input: 7 meets 7, 123 fills the
    // placeholders and the surplus 4 follows a space. Otherwise the code would show twice, as +7
    // 712 34.
    EXPECT_EQ(NumbraMask::applyMask("+7 ###", "71234"), "+7 123 4");
}
