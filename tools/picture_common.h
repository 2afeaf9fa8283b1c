#pragma once
// What both picture programs (make_pictures.cpp, make_info_pictures.cpp)
// need: the output folder, saving a PNG, and a font by pixel size.

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QString>
#include <cstdio>

namespace {

QString g_out;

bool save(const QImage &img, const QString &name)
{
    const QString path = g_out + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s: %dx%d\n", qPrintable(path), img.width(), img.height());
    return true;
}

QFont face(const char *family, qreal pixels, bool bold = false, bool italic = false)
{
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(qRound(pixels));
    f.setBold(bold);
    f.setItalic(italic);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

} // namespace
