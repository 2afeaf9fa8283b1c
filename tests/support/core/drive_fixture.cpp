#include "drive_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace tw::test {

DriveFixture::DriveFixture()
{
    m_savedMap = fs().driveMap();
    QList<DriveMapping> map;
    map << DriveMapping{QLatin1Char('c'), QFile::encodeName(dir.path())};
    fs().setDriveMap(map);
}

DriveFixture::~DriveFixture()
{
    fs().setDriveMap(m_savedMap);
}

QByteArray DriveFixture::host(const QString &relative) const
{
    QByteArray p = QFile::encodeName(dir.path());
    if (!relative.isEmpty())
        p += '/' + relative.toUtf8();
    return p;
}

void DriveFixture::file(const QString &relative, const QByteArray &contents) const
{
    const QString path = hostStr(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(contents);
}

void DriveFixture::folder(const QString &relative) const
{
    QDir().mkpath(hostStr(relative));
}

void DriveFixture::addDrive(QChar letter, const QString &relative)
{
    folder(relative);
    auto map = fs().driveMap();
    map << DriveMapping{letter, host(relative)};
    fs().setDriveMap(map);
}

QStringList DriveFixture::names(const QString &relative) const
{
    QStringList out;
    const auto entries = FileSystem::listHostFolder(host(relative));
    if (entries) {
        for (const auto &e : *entries)
            out << e.name;
    }
    out.sort();
    return out;
}

QStringList DriveFixture::inventory() const
{
    QStringList out;
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        QFile f(p);
        f.open(QIODevice::ReadOnly);
        out << QDir(dir.path()).relativeFilePath(p).toLower() + QStringLiteral(" = ")
                + QString::fromLatin1(f.readAll().toHex());
    }
    out.sort();
    return out;
}

} // namespace tw::test
