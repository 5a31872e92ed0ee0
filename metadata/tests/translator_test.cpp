// Maker model-name translators and their factory.
#include "casenames.h"
#include "testhelpers.h"

#include <metadata/cameramodeltranslatorfactory.h>
#include <metadata/canontranslator.h>
#include <metadata/fujifilmtranslator.h>
#include <metadata/googletranslator.h>
#include <metadata/hasselbladtranslator.h>
#include <metadata/huaweitranslator.h>
#include <metadata/konicaminoltatranslator.h>
#include <metadata/leicatranslator.h>
#include <metadata/nikontranslator.h>
#include <metadata/olympustranslator.h>
#include <metadata/oneplustranslator.h>
#include <metadata/panasonictranslator.h>
#include <metadata/pentaxtranslator.h>
#include <metadata/phaseonetranslator.h>
#include <metadata/samsungtranslator.h>
#include <metadata/sonytranslator.h>
#include <metadata/vexiftoolmetadata.h>
#include <metadata/xiaomitranslator.h>

#include <gtest/gtest.h>

#include <typeindex>

namespace {

QString text(const char *value)
{
    return QString::fromUtf8(value);
}

// ---- Factory ------------------------------------------------------------------------------------

struct FactoryCase
{
    // Used as the gtest name suffix, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char *name;
    // The make as a camera writes it, before the factory has touched it.
    const char *make;
    // type_index wraps a type_info so that a row can store it and compare it by value.
    std::type_index type; // typeid(void): no translator
    // The factory may rewrite the make it is given; this is the text expected in the caller's
    // string afterwards, equal to make where nothing should change.
    const char *makeAfter;
};

// Choosing a translator and rewriting the make are separate results. "Canon Inc." gets a
// translator but keeps its text, while "NIKON CORPORATION" becomes "Nikon". One class can serve
// several makes without merging them: both Minolta rows get KonicaMinoltaTranslator, yet end as
// "Konica Minolta" and "Minolta". "RICOH IMAGING COMPANY, LTD." turns into "Pentax", but plain
// "RICOH" has no translator and stays as it is.
const FactoryCase kFactoryCases[] = {
    {"canon_upper", "CANON", typeid(CanonTranslator), "CANON"},
    {"canon_inc", "Canon Inc.", typeid(CanonTranslator), "Canon Inc."},
    {"fujifilm", "FUJIFILM", typeid(FujifilmTranslator), "FUJIFILM"},
    {"google", "Google", typeid(GoogleTranslator), "Google"},
    {"hasselblad", "Hasselblad", typeid(HasselbladTranslator), "Hasselblad"},
    {"huawei", "HUAWEI", typeid(HuaweiTranslator), "HUAWEI"},
    {"konica_minolta", "Konica Minolta Camera, Inc.", typeid(KonicaMinoltaTranslator), "Konica Minolta"},
    {"minolta", "Minolta Co., Ltd.", typeid(KonicaMinoltaTranslator), "Minolta"},
    {"leica", "LEICA CAMERA AG", typeid(LeicaTranslator), "Leica"},
    {"nikon", "NIKON CORPORATION", typeid(NikonTranslator), "Nikon"},
    {"olympus", "OLYMPUS IMAGING CORP.", typeid(OlympusTranslator), "Olympus"},
    {"oneplus", "OnePlus", typeid(OnePlusTranslator), "OnePlus"},
    {"panasonic", "Panasonic", typeid(PanasonicTranslator), "Panasonic"},
    {"pentax", "PENTAX Corporation", typeid(PentaxTranslator), "Pentax"},
    {"ricoh_imaging", "RICOH IMAGING COMPANY, LTD.", typeid(PentaxTranslator), "Pentax"},
    {"phase_one", "Phase One A/S", typeid(PhaseOneTranslator), "Phase One"},
    {"samsung", "SAMSUNG", typeid(SamsungTranslator), "SAMSUNG"},
    {"sony", "SONY", typeid(SonyTranslator), "SONY"},
    {"xiaomi", "Xiaomi", typeid(XiaomiTranslator), "Xiaomi"},
    {"apple", "Apple", typeid(void), "Apple"},
    {"plain_ricoh", "RICOH", typeid(void), "RICOH"},
    {"om_system_has_none", "OM Digital Solutions", typeid(void), "OM Digital Solutions"},
    {"empty", "", typeid(void), ""},
};

// Carries no state; it only gives the test its parameter type.
class Factory : public ::testing::TestWithParam<FactoryCase>
{
};

TEST_P(Factory, ChoosesByMakeAndCanonicalisesIt)
{
    const FactoryCase &c = GetParam();
    // The braces matter: with QVariantMap() in their place this line would declare a function
    // instead of an object.
    const VExifToolMetadata metadata(QVariantMap{});
    // Not const, because get() takes the string to rewrite it in place.
    QString make = text(c.make);
    const std::shared_ptr<CameraModelTranslator> translator = CameraModelTranslatorFactory::get(make, metadata);
    // typeid(void) cannot be the type of an object, which makes it a free marker for rows that
    // expect a null pointer.
    if (c.type == std::type_index(typeid(void))) {
        EXPECT_FALSE(translator);
    } else {
        // Stops the test here on a null pointer, as the next line dereferences it.
        ASSERT_TRUE(translator);
        // typeid of a reference to a polymorphic object gives the class it was created as; typeid
        // of the shared_ptr itself would give the same pointer type for every make.
        const CameraModelTranslator &chosen = *translator;
        EXPECT_EQ(std::type_index(typeid(chosen)), c.type);
    }
    // Checked in both branches, so a make without a translator must also come back unchanged.
    EXPECT_EQ(make, text(c.makeAfter));
}

INSTANTIATE_TEST_SUITE_P(Cases, Factory, ::testing::ValuesIn(kFactoryCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Translations -------------------------------------------------------------------------------

struct TranslationCase
{
    const char *name;
    // Goes through the factory like a make read from a file, so the rows use raw spellings such as
    // "NIKON CORPORATION".
    const char *make;
    // Passed to translate() exactly as written, including case and trailing spaces, since several
    // rows test just those.
    const char *model;
    QVariantMap extra; // focal length, aperture, model identifier
    // Equals model in the rows where no translation should apply.
    const char *expected;
};

// Takes a QVariant so that rows can pass the focal length as a double, a whole number or text, the
// forms whose matching is tested.
QVariantMap focal(const QVariant &value)
{
    return {{"Composite:FocalLength35efl", value}};
}

// Focal lengths are matched as text: the number 48LL finds its module, but the text "27.0" finds
// none for the Pixel 3. When the focal table gives nothing, the name table is tried, so CLT-L09
// still becomes "P20 Pro". For Canon, the prefix "Canon " is cut off first, with case respected,
// and the rest is looked up without regard to case: "Canon EOS Kiss X7" becomes "EOS Kiss X7" and
// then "EOS 100D". For Olympus, a crowded "Mark" is spaced out before the lookup: "E-M10MarkIIIS"
// ends as "E-M10 Mark III".
const TranslationCase kTranslationCases[] = {
    // Canon
    {"canon_kiss_x7", "Canon", "Canon EOS Kiss X7", {}, "EOS 100D"},
    {"canon_prefix_removed_only", "Canon", "Canon EOS 100D", {}, "EOS 100D"},
    {"canon_lower_case_key", "Canon", "eos kiss x7", {}, "EOS 100D"},
    {"canon_trailing_space_not_found", "Canon", "EOS Kiss X7 ", {}, "EOS Kiss X7 "},
    {"canon_capital_prefix_kept", "Canon", "CANON EOS Kiss X7", {}, "CANON EOS Kiss X7"},
    {"canon_real_350d", "Canon", "Canon EOS 350D DIGITAL", {}, "EOS 350D"},
    {"canon_real_digital_rebel", "Canon", "Canon EOS DIGITAL REBEL", {}, "EOS 300D"},
    {"canon_r6_mark_ii", "Canon", "Canon EOS R6m2", {}, "EOS R6 Mark II"},
    {"canon_kiss_x7_not_x7i", "Canon", "EOS Kiss X7i", {}, "EOS 700D"},
    // Fujifilm
    {"fujifilm_x10", "FUJIFILM", "X10", {}, "FinePix X10"},
    {"fujifilm_x100_untouched", "FUJIFILM", "X100", {}, "X100"},
    {"fujifilm_gfx", "FUJIFILM", "GFX100S", {}, "GFX 100S"},
    // Google
    {"google_6_pro_main", "Google", "Pixel 6 Pro", focal(6.81), "Pixel 6 Pro Rear Main Camera"},
    {"google_6_pro_other_focal", "Google", "Pixel 6 Pro", focal(50LL), "Pixel 6 Pro"},
    {"google_7_pro_wide", "Google", "Pixel 7 Pro", focal(48LL), "Pixel 7 Pro Wide Camera"},
    {"google_7_pro_tele", "Google", "Pixel 7 Pro", focal(234LL), "Pixel 7 Pro Telephoto Camera"},
    {"google_4_front", "Google", "Pixel 4", focal(21LL), "Pixel 4 Front Camera"},
    {"google_6a_unknown", "Google", "Pixel 6a", focal(24LL), "Pixel 6a"},
    {"google_focal_text_must_match_exactly", "Google", "Pixel 3", focal(text("27.0")), "Pixel 3"},
    {"google_no_focal", "Google", "Pixel 3", {}, "Pixel 3"},
    // Hasselblad
    {"hasselblad_stellar", "Hasselblad", "Stellar", {}, "Sony DSC-RX100"},
    {"hasselblad_x1d_ii", "Hasselblad", "X1D II 50C", {}, "50-15-Coated5"},
    {"hasselblad_x1d", "Hasselblad", "Hasselblad X1D", {}, "50-15-Coated5"},
    // Huawei
    {"huawei_p20_module", "HUAWEI", "CLT-L29", focal(3.95), "P20 Pro Rear Main Camera"},
    {"huawei_p20_other_focal", "HUAWEI", "CLT-L29", focal(5.0), "CLT-L29"},
    {"huawei_name_table", "HUAWEI", "CLT-L09", focal(3.95), "P20 Pro"},
    {"huawei_mate_whole_phone", "HUAWEI", "LYA-L09", focal(3.95), "Mate 20 Pro"},
    {"huawei_p30_tele", "HUAWEI", "VOG-L29", focal(14.46), "P30 Pro Rear Telephoto Camera"},
    // Konica Minolta
    {"konica_minolta_dynax", "Konica Minolta", "DYNAX 7D", {}, "Maxxum 7D"},
    {"minolta_dynax", "Minolta", "DYNAX 5D", {}, "Maxxum 5D"},
    // Leica and Phase One
    {"leica_unchanged", "Leica", "M11", {}, "M11"},
    {"phase_one_unchanged", "Phase One", "IQ4 150MP", {}, "IQ4 150MP"},
    // Nikon
    {"nikon_underscore", "NIKON CORPORATION", "NIKON Z 6_2", {}, "NIKON Z 6 2"},
    {"nikon_coolpix", "NIKON", "E5700", {}, "Coolpix 5700"},
    {"nikon_embedded_key", "NIKON", "COOLPIX E5700 X", {}, "COOLPIX E5700 X"},
    // Olympus
    {"olympus_crowded_mark", "OLYMPUS", "E-M5MarkII", {}, "E-M5 Mark II"},
    {"olympus_crowded_then_table", "OLYMPUS", "E-M10MarkIIIS", {}, "E-M10 Mark III"},
    {"olympus_spaced", "OLYMPUS", "E-M1 Mark II", {}, "E-M1 Mark II"},
    {"olympus_mark_at_end", "OLYMPUS", "E-M1Mark", {}, "E-M1Mark"},
    {"olympus_mark_at_start", "OLYMPUS", "MarkII", {}, "MarkII"},
    {"olympus_other_case", "OLYMPUS", "E-M10MARKIII", {}, "E-M10MARKIII"},
    {"olympus_stylys", "OLYMPUS", "STYLYS1,1", {}, "STYLUS 1"},
    {"olympus_stylus_1s", "OLYMPUS", "STYLUS1,1s", {}, "STYLUS 1s"},
    {"olympus_c7000z", "OLYMPUS", "C70Z,C7000Z", {}, "C-7000Z"},
    {"olympus_lower_stylus", "OLYMPUS", "stylus1", {}, "STYLUS 1"},
    // OnePlus
    {"oneplus_7t", "OnePlus", "HD1907", focal(4.75), "7T Rear Main Camera"},
    {"oneplus_7t_other_focal", "OnePlus", "HD1907", focal(26LL), "HD1907"},
    {"oneplus_8_pro", "OnePlus", "IN2023", {}, "OnePlus 8 Pro Rear Main Camera"},
    // Panasonic
    {"panasonic_tz202", "Panasonic", "DC-TZ202", {}, "DC-ZS200"},
    {"panasonic_tx2", "Panasonic", "DC-TX2", {}, "DC-ZS200"},
    {"panasonic_profile_name_not_a_key", "Panasonic", "DC-ZS200", {}, "DC-ZS200"},
    {"panasonic_g81", "Panasonic", "DMC-G81", {}, "DMC-G8"},
    // Pentax
    {"pentax_ist_ds", "PENTAX", "*ist DS", {}, "*istDS"},
    {"pentax_ist_dl", "RICOH IMAGING COMPANY, LTD.", "*ist DL", {}, "*istDL"},
    // Xiaomi
    {"xiaomi_13_pro", "Xiaomi", "2210132G", focal(23LL), "13 Pro Rear Wide Camera"},
    {"xiaomi_13_pro_decimal_text", "Xiaomi", "2210132G", focal(text("23.0")), "2210132G"},
    {"xiaomi_mi_11_lite", "Xiaomi", "M2101K9AG", focal(1.65), "Mi 11 Lite Rear Ultrawide Camera"},
};

// Stateless, like Factory; each row gets its own instance.
class Translation : public ::testing::TestWithParam<TranslationCase>
{
};

TEST_P(Translation, GivesTheProfileModelName)
{
    const TranslationCase &c = GetParam();
    // Holds only the row's extra tags. The make and model are not in the map; they reach the
    // translator as arguments.
    const VExifToolMetadata metadata(c.extra);
    // A copy the factory may rewrite. Its final text is not checked here, as the Factory cases
    // cover that.
    QString make = text(c.make);
    const std::shared_ptr<CameraModelTranslator> translator = CameraModelTranslatorFactory::get(make, metadata);
    // Each row of this table must name a make that has a translator; a make without one stops the
    // test here, before the pointer is used.
    ASSERT_TRUE(translator);
    EXPECT_EQ(translator->translate(text(c.model)), text(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, Translation, ::testing::ValuesIn(kTranslationCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Lookup order and log -----------------------------------------------------------------------

TEST(TranslationLookup, FocalResultIsFinalAndUnlogged)
{
    // A model in both tables: the focal table wins and the name table is never searched.
    struct Both final : CameraModelTranslator
    {
        using CameraModelTranslator::CameraModelTranslator;
        // Gives "B" for the same model, so the result tells which of the two tables answered.
        QMap<QString, QString> translationMap() const override { return {{QStringLiteral("A"), QStringLiteral("B")}}; }
        // The outer key is the model, the inner key the focal length as text, and the value the
        // full name of the camera module.
        QMap<QString, QMap<QString, QString>> focalMap() const override
        {
            return {{QStringLiteral("A"), {{QStringLiteral("24"), QStringLiteral("A Wide")}}}};
        }
    };
    // A whole number in the metadata against the text key "24": the match shows that the number is
    // turned into text for the lookup.
    const VExifToolMetadata wide(focal(24LL));
    // The model has a focal row but no entry for 50, so the lookup has to go on to the name table.
    const VExifToolMetadata other(focal(50LL));
    {
        MetadataLog log;
        EXPECT_EQ(Both(wide).translate(QStringLiteral("A")), QStringLiteral("A Wide"));
        // A hit in the focal table returns before the "Searching" line is logged.
        EXPECT_TRUE(log.entries().isEmpty());
    }
    {
        MetadataLog log;
        EXPECT_EQ(Both(other).translate(QStringLiteral("A")), QStringLiteral("B"));
        // Compared in full, not by prefix. The inner quotation marks are the ones QDebug puts
        // around a QString.
        EXPECT_EQ(log.messages(), QStringList({"Searching for camera profile translation: \"A\"",
                                            "Camera profile used localized model name. Changing \"A\" to \"B\""}));
    }
}

TEST(TranslationLookup, TranslationsDoNotChain)
{
    // A small translator with a table made for this test, so the result does not depend on any
    // maker's real rows.
    struct Chain final : CameraModelTranslator
    {
        using CameraModelTranslator::CameraModelTranslator;
        QMap<QString, QString> translationMap() const override
        {
            // The value of the first row is the key of the second. A lookup repeated on its own
            // result would turn "A" into "C"; a single pass stops at "B".
            return {{QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("B"), QStringLiteral("C")}};
        }
    };
    const VExifToolMetadata metadata(QVariantMap{});
    EXPECT_EQ(Chain(metadata).translate(QStringLiteral("A")), QStringLiteral("B"));
}

TEST(TranslationLookup, EmptyNameTablesNeverSearch)
{
    // A focal length that must match no module, so the focal tables cannot give the answer and the
    // name tables get their turn.
    const VExifToolMetadata metadata(focal(99LL));
    // For these makes even the "Searching" line must be absent, whatever the model; the same
    // Google model name serves for all of them.
    for (const char *make : {"Google", "Leica", "Phase One", "Xiaomi"}) {
        // Each pass needs its own changeable string, because get() may rewrite it.
        QString name = text(make);
        const auto translator = CameraModelTranslatorFactory::get(name, metadata);
        ASSERT_TRUE(translator);
        // Created after the factory call, so only messages from translate() can be recorded.
        MetadataLog log;
        EXPECT_EQ(translator->translate(QStringLiteral("Pixel 6 Pro")), QStringLiteral("Pixel 6 Pro"));
        // Adds the make to the failure text, since all passes of the loop share this line.
        EXPECT_TRUE(log.entries().isEmpty()) << make;
    }
    // The contrast to the loop above: this maker has a name table, so the search is announced.
    // VOG-L29 is not in it, so no line about a changed name follows.
    QString huawei = QStringLiteral("HUAWEI");
    const auto translator = CameraModelTranslatorFactory::get(huawei, metadata);
    MetadataLog log;
    EXPECT_EQ(translator->translate(QStringLiteral("VOG-L29")), QStringLiteral("VOG-L29"));
    EXPECT_EQ(log.messages(), QStringList({"Searching for camera profile translation: \"VOG-L29\""}));
}

// The tables as cameras report them: a lost or doubled row shows here.
TEST(TranslationTables, HoldEveryRow)
{
    const VExifToolMetadata metadata(QVariantMap{});
    // A QMap keeps one value per key, so these are counts of distinct keys: a repeated key does
    // not add to the size. Adding or removing a row in a translator means changing its number
    // here.
    EXPECT_EQ(CanonTranslator(metadata).translationMap().size(), 61);
    EXPECT_EQ(FujifilmTranslator(metadata).translationMap().size(), 5);
    EXPECT_EQ(HasselbladTranslator(metadata).translationMap().size(), 8);
    EXPECT_EQ(OlympusTranslator(metadata).translationMap().size(), 7);
    EXPECT_EQ(PanasonicTranslator(metadata).translationMap().size(), 45);
    EXPECT_EQ(SamsungTranslator(metadata).translationMap().size(), 6);

    // Adds up the modules of all models. The outer size alone would not notice a module lost from
    // a model that keeps its row: the Huawei table has 3 models but 6 modules.
    auto entries = [](const QMap<QString, QMap<QString, QString>> &table) {
        int count = 0;
        for (const auto &modules : table)
            count += modules.size();
        return count;
    };
    const auto google = GoogleTranslator(metadata).focalMap();
    EXPECT_EQ(google.size(), 7);
    EXPECT_EQ(entries(google), 21);
    const auto huawei = HuaweiTranslator(metadata).focalMap();
    EXPECT_EQ(huawei.size(), 3);
    EXPECT_EQ(entries(huawei), 6);
    EXPECT_EQ(SamsungTranslator(metadata).focalMap().size(), 185);
    EXPECT_EQ(SonyTranslator(metadata).focalMap().size(), 9);

    // Counts the identifiers that have a name by asking for each one, because modelIdToString()
    // returns an empty string for the others.
    int named = 0;
    {
        MetadataLog quiet; // identifiers without a name are logged
        const SonyTranslator sony(metadata);
        // The range starts below zero and runs to 399, past the named identifiers 2 and 391 tested
        // in SonyModelId, so names wrongly given near either end would raise the count.
        for (int id = -5; id < 400; ++id)
            named += sony.modelIdToString(id).isEmpty() ? 0 : 1;
    }
    EXPECT_EQ(named, 96);
}

// ---- Samsung ------------------------------------------------------------------------------------

struct SamsungCase
{
    const char *name;
    // Given straight to SamsungTranslator; the factory takes no part in these cases.
    const char *model;
    // A default-constructed QVariant means that the file has no focal length tag.
    QVariant focal;
    const char *expected;
};

// The two tables treat case differently: "sm-s918b" misses the focal table, while "sm-g950f" is
// found in the name table. The focal text must match in full, so "5.40" does not find a module
// although the number 5.4 does in other rows. The suffix counts as well: SM-G998B has a module at
// 30.6, SM-G998F has none.
const SamsungCase kSamsungCases[] = {
    {"s918b_wide", "SM-S918B", 6.3, "Galaxy S23 Ultra Rear Wide Camera"},
    {"s9180_wide", "SM-S9180", 6.3, "Galaxy S23 Ultra Rear Wide Camera"},
    {"g918b_ds_wide", "SM-G918B/DS", 6.3, "Galaxy S23 Ultra Rear Wide Camera"},
    {"s918u1_super_tele", "SM-S918U1", 27.2, "Galaxy S23 Ultra Rear Super Telephoto Camera"},
    {"s916u1_shares_s23_plus_wide", "SM-S916U1", 5.4, "Galaxy S21+ Rear Wide Camera"},
    {"s916u1_shares_s23_plus_tele", "SM-S916U1", 7LL, "Galaxy S21+ Rear Telephoto Camera"},
    {"s23_plus_written_out", "Galaxy S23+", 7LL, "Galaxy S21+ Rear Telephoto Camera"},
    {"g998b_super_tele", "SM-G998B", 30.6, "Galaxy S21 Ultra Rear Super Telephoto Camera"},
    {"g998b_focal_not_in_row", "SM-G998B", 5.4, "SM-G998B"},
    {"g998f_unknown_suffix", "SM-G998F", 30.6, "SM-G998F"},
    {"focal_text_with_trailing_zero", "SM-S981B", QStringLiteral("5.40"), "SM-S981B"},
    {"focal_missing", "SM-S981B", QVariant(), "SM-S981B"},
    {"focal_keys_keep_case", "sm-s918b", 6.3, "sm-s918b"},
    {"name_table_ignores_case", "sm-g950f", QVariant(), "Galaxy S8"},
    {"note_20_ultra_tele", "SM-N986B", 14.2, "Galaxy Note 20 Ultra Rear Telephoto Camera"},
    {"note_20_ultra_us_not_a_key", "SM-N986U", 14.2, "SM-N986U"},
    {"z_fold3", "SM-F926U1", 5LL, "Galaxy Z Fold3 Rear Main Camera"},
    {"s20_ultra", "SM-G988N", 7LL, "Galaxy S20 Ultra Rear Main Camera"},
    {"s22_ultra_tele", "SM-S908E", 7.9, "Galaxy S22 Ultra Rear Telephoto Camera"},
    {"nx300m", "NX300M", QVariant(), "NX300"},
};

class Samsung : public ::testing::TestWithParam<SamsungCase>
{
};

TEST_P(Samsung, PicksTheModule)
{
    const SamsungCase &c = GetParam();
    QVariantMap map;
    // Without a value the key is left out altogether, so the row tests an absent tag and not one
    // holding an empty variant.
    if (c.focal.isValid())
        map.insert(QStringLiteral("Composite:FocalLength35efl"), c.focal);
    // Kept as a named object for as long as the translator made from it is in use.
    const VExifToolMetadata metadata(map);
    EXPECT_EQ(SamsungTranslator(metadata).translate(text(c.model)), text(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, Samsung, ::testing::ValuesIn(kSamsungCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Checks how one model number is expanded into the full set of model keys, apart from any focal
// lengths.
TEST(SamsungGalaxyModels, EveryRegionalSuffixOfBothSeries)
{
    const VExifToolMetadata metadata(QVariantMap{});
    // The module table is passed empty because only the keys are of interest here.
    const auto models = SamsungTranslator(metadata).mapGalaxyModel(QStringLiteral("981"), {});
    QStringList expected;
    // Two series with nine suffixes each give 18 keys, from SM-S981U to SM-G981E, including
    // SM-S981B/DS with its slash.
    for (const char *series : {"S", "G"}) {
        for (const char *suffix : {"U", "U1", "B", "B/DS", "BE", "W", "N", "0", "E"})
            expected << QStringLiteral("SM-") + text(series) + QStringLiteral("981") + text(suffix);
    }
    // QMap returns its keys in ascending order, while the loops build the list by series and
    // suffix. Without sorting, equal sets would compare as different.
    expected.sort();
    EXPECT_EQ(models.keys(), expected);
    // Every key carries the module table that was passed in, which was empty.
    for (const auto &modules : models)
        EXPECT_TRUE(modules.isEmpty());
}

// ---- Sony ---------------------------------------------------------------------------------------

struct SonyCase
{
    const char *name;
    const char *model;
    // The complete metadata of the row: a model identifier, a focal length and an aperture can
    // each affect the result.
    QVariantMap map;
    const char *expected;
};

// A known identifier replaces the reported model: 380 turns "anything" into a name that the name
// table then changes to "DCZV1B". An unknown one (301) or text ("n/a") leaves the model as it was.
// The PRO-I has two modules at 6.64, and the aperture separates them: 2.2 gives the ultrawide,
// "4.0" or "2.0" the wide, and 1.8 neither, so the model is kept. At 6.96 the telephoto is found
// without an aperture.
const SonyCase kSonyCases[] = {
    {"plain_model", "ILCE-7M3", {}, "ILCE-7M3"},
    {"model_id_then_name_table", "anything", {{"MakerNotes:SonyModelID", 380LL}}, "DCZV1B"},
    {"model_id_aps_c", "DSLR-A900", {{"MakerNotes:SonyModelID", 262LL}}, "DSLR-A900 (APS-C mode)"},
    {"model_id_269", "x", {{"MakerNotes:SonyModelID", 269LL}}, "DSLR-A850"},
    {"model_id_270", "x", {{"MakerNotes:SonyModelID", 270LL}}, "DSLR-A850"},
    {"unknown_model_id_keeps_model", "ILCE-7M3", {{"MakerNotes:SonyModelID", 301LL}}, "ILCE-7M3"},
    {"text_model_id_keeps_model", "ILCE-7M3", {{"MakerNotes:SonyModelID", QStringLiteral("n/a")}}, "ILCE-7M3"},
    {"pro_i_ultrawide", "XQ-BE52", {{"Composite:FocalLength35efl", 6.64}, {"Composite:Aperture", 2.2}},
     "Sony Xperia PRO-I Ultrawide Camera"},
    {"pro_i_wide_f4_text", "XQ-BE52",
     {{"Composite:FocalLength35efl", 6.64}, {"Composite:Aperture", QStringLiteral("4.0")}},
     "Sony Xperia PRO-I Wide Camera"},
    {"pro_i_wide_f2_text", "XQ-BE72",
     {{"Composite:FocalLength35efl", 6.64}, {"Composite:Aperture", QStringLiteral("2.0")}},
     "Sony Xperia PRO-I Wide Camera"},
    {"pro_i_other_aperture", "XQ-BE52", {{"Composite:FocalLength35efl", 6.64}, {"Composite:Aperture", 1.8}},
     "XQ-BE52"},
    {"pro_i_tele_without_aperture", "XQ-BE42", {{"Composite:FocalLength35efl", 6.96}},
     "Sony Xperia PRO-I Telephoto Camera"},
    {"pro_i_lower_case_not_pro_i", "xq-be42", {{"Composite:FocalLength35efl", 6.96}}, "xq-be42"},
    {"xperia_1_iii_super_tele", "XQ-BC62", {{"Composite:FocalLength35efl", 14.5}},
     "Sony Xperia 1 III Super Telephoto Camera"},
    {"xperia_1_iii_focal_not_in_row", "XQ-BC62", {{"Composite:FocalLength35efl", 2.67}}, "XQ-BC62"},
    {"xperia_1_iv_zoom", "SO-51C", {{"Composite:FocalLength35efl", 10.22}}, "Sony Xperia 1 IV Zoom Camera"},
};

// Holds nothing itself; the row supplies the metadata and the model.
class Sony : public ::testing::TestWithParam<SonyCase>
{
};

TEST_P(Sony, UsesModelIdentifierAndModules)
{
    const SonyCase &c = GetParam();
    const VExifToolMetadata metadata(c.map);
    // Uses the class directly, so a failure here points to the Sony lookup and not to the choice
    // by make.
    EXPECT_EQ(SonyTranslator(metadata).translate(text(c.model)), text(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, Sony, ::testing::ValuesIn(kSonyCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SonyModelId, UnknownIdentifiersAreReported)
{
    const VExifToolMetadata metadata(QVariantMap{});
    const SonyTranslator sony(metadata);
    // 2 and 391 have names while 1 and 392, tested below, have none, so these checks sit on both
    // edges of the named range.
    EXPECT_EQ(sony.modelIdToString(2), QStringLiteral("DSC-R1"));
    EXPECT_EQ(sony.modelIdToString(391), QStringLiteral("ILME-FX30"));
    // Besides the two edges, this takes 255 and 301 from inside the range, then zero and a
    // negative number.
    for (int id : {1, 255, 301, 392, 0, -1}) {
        // A new recorder for each identifier, so that the count of one below applies to a single
        // call.
        MetadataLog log;
        EXPECT_TRUE(sony.modelIdToString(id).isEmpty()) << id;
        // An ASSERT because first() needs an entry to exist.
        ASSERT_EQ(log.entries().size(), 1);
        EXPECT_EQ(log.entries().first().type, QtCriticalMsg);
        // Compares the whole text, so the message must contain the number as passed, with its sign
        // for -1.
        EXPECT_EQ(log.entries().first().text, QStringLiteral("Sony Model ID not in list: %1").arg(id));
    }
}

} // namespace
