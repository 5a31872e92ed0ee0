// Profile files for the tests, written with the project's profile writer.
#pragma once

#include <profiledescription.h>
#include <profilefile.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

// A profile with every field set: two illuminants, four matrices, three baseline exposures and a
// small identity look table.
inline profilewriter::ProfileDescription knownProfile()
{
    profilewriter::ProfileDescription d;
    d.name = QStringLiteral("Test Camera");
    d.colorMatrix1 = QStringLiteral("1.3458 -0.051 0. 1.212 0.12345 -9.5 0.5 0.25 -0.75");
    d.colorMatrix2 = QStringLiteral("0.6 0.1 -0.1 -0.2 1.2 0.1 0.0 0.1 0.7");
    d.forwardMatrix1 = QStringLiteral("0.7 0.2 0.1 0.3 0.6 0.1 0.0 0.1 0.8");
    d.forwardMatrix2 = QStringLiteral("0.8 0.1 0.1 0.2 0.7 0.1 0.0 0.0 0.8");
    d.calibrationIlluminant1 = 17;
    d.calibrationIlluminant2 = 21;
    d.baselineExposures = {{QStringLiteral("100"), -1.6}, {QStringLiteral("125"), 0.17}, {QStringLiteral("80"), 0.5}};
    d.lookTable = profilewriter::LookTable::identity(6, 3, 2);
    return d;
}

// Writes bytes to a file of the folder and returns its path.
inline QString writeFixture(const QTemporaryDir &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
}

inline QByteArray withUint32(QByteArray bytes, int offset, quint32 value)
{
    qToLittleEndian(value, bytes.data() + offset);
    return bytes;
}
