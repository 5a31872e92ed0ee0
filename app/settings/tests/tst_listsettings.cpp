/*
 * Checks how lists in an INI settings file are read back, including absent, foreign and malformed
 * entries. A value goes in through one QSettings object, which is destroyed before a second one
 * opens the same path, because its destructor writes out pending changes. The result of the
 * reading function is then compared with the value the case names.
 */
#include "listsettings.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

namespace {

struct ListCase
{
    const char *name;
    QVariantList list;
};

// Each list is written, the store is closed, and a new store reads it back unchanged.
TEST(ListSettings, ListsSurviveARestartAsWritten)
{
    // Differs from each list in the table, so a read that falls back to it fails the comparison.
    // This matters most for the empty list, which must come back empty and not count as absent.
    const QVariantList defaults{QStringLiteral("medium"), QStringLiteral("high")};
    const ListCase cases[] = {
        {"empty", {}},
        {"one element", {QStringLiteral("low")}},
        {"several", {QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high")}},
        {"maps", {QVariantMap{{"text", "Original Folder"}, {"value", "preserve"}},
                  QVariantMap{{"text", "/photos/a,b"}, {"value", "/photos/a,b"}}}},
        {"text that looks like a list", {QStringLiteral("[1]"), QStringLiteral("@Invalid()")}},
    };
    const QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.conf"));
    for (const ListCase &c : cases) {
        {
            // The cases share file and key, so each write replaces the list of the case before.
            QSettings store(file, QSettings::IniFormat);
            settings::writeList(store, QStringLiteral("key"), c.list);
        }
        const QSettings store(file, QSettings::IniFormat);
        EXPECT_EQ(settings::readList(store, QStringLiteral("key"), defaults), c.list) << c.name;
    }
}

TEST(ListSettings, ReadsDefaultsAndListsInQtsOwnFormat)
{
    const QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.conf"));
    {
        QSettings store(file, QSettings::IniFormat);
        store.setValue(QStringLiteral("native"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
        // QSettings keeps a one-element string list in an INI file as plain text and returns it as
        // a string, so the reader has to turn "a" back into a list of one.
        store.setValue(QStringLiteral("single"), QStringList{QStringLiteral("a")});
    }
    const QSettings store(file, QSettings::IniFormat);
    const QStringList defaults{QStringLiteral("medium"), QStringLiteral("high")};
    EXPECT_EQ(settings::readStringList(store, QStringLiteral("absent"), defaults), defaults);
    EXPECT_EQ(settings::readStringList(store, QStringLiteral("native"), defaults),
              QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(settings::readStringList(store, QStringLiteral("single"), defaults), QStringList{QStringLiteral("a")});
}

struct BlurCase
{
    const char *name;
    QVariant stored; // invalid: the key is absent
    QStringList expected;
};

// The stored blur list as the batch tool and the interface hand it on: known levels only, in order.
TEST(ListSettings, SharpenBlursKeepKnownLevelsInOrder)
{
    const QStringList defaults{QStringLiteral("medium"), QStringLiteral("high")};
    // Plain "bogus" and "[]" give an empty result, not the defaults, while a JSON object falls
    // back to them. ["high","bogus","low"] loses its middle entry and is reordered to low, high.
    const BlurCase cases[] = {
        {"absent", {}, defaults},
        {"unknown entry", QStringLiteral(R"(["high","bogus","low"])"), {"low", "high"}},
        {"reversed", QStringLiteral(R"(["high","medium","low"])"), {"low", "medium", "high"}},
        {"duplicates", QStringLiteral(R"(["high","high","medium"])"), {"medium", "high"}},
        {"not text", QStringLiteral(R"([1,null,"low"])"), {"low"}},
        {"JSON object", QStringLiteral(R"({"low":true})"), defaults},
        {"plain text", QStringLiteral("high"), {"high"}},
        {"plain unknown text", QStringLiteral("bogus"), {}},
        {"empty list", QStringLiteral("[]"), {}},
        {"Qt's own list", QStringList{QStringLiteral("high"), QStringLiteral("low")}, {"low", "high"}},
    };
    const QTemporaryDir dir;
    for (const BlurCase &c : cases) {
        // A file per case keeps a value stored by one case out of the next.
        const QString file = dir.filePath(QStringLiteral("%1.conf").arg(QLatin1String(c.name)));
        if (c.stored.isValid()) {
            QSettings store(file, QSettings::IniFormat);
            store.setValue(QStringLiteral("autopilotSharpenBlurs"), c.stored);
        }
        const QSettings store(file, QSettings::IniFormat);
        EXPECT_EQ(settings::readSharpenBlurs(store), c.expected) << c.name;
    }
}

} // namespace
