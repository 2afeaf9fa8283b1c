// The WAV check made before a sound is handed to the sound library, and the
// switch that keeps tests silent.

#include "filesystem.h"
#include "sound.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

using namespace tw;

namespace {

// Returns the two bytes of v in little-endian order, so 0x0102 gives 02 01; le32 below does the
// same in four bytes.
QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Builds a RIFF chunk as the 4-byte id, the body size and the body. The size field holds the
// unpadded length, so a 3-byte body gives size 3 and 12 bytes in all.
QByteArray chunk(const char *id, const QByteArray &body)
{
    QByteArray c = QByteArray(id, 4) + le32(quint32(body.size())) + body;
    if (body.size() & 1)
        c += '\0';   // chunks are padded to an even length
    return c;
}

QByteArray fmt(quint16 format, quint16 channels, quint32 rate, quint16 bits)
{
    // Block align is channels times whole bytes per sample, rounding the bits up: stereo 8-bit
    // gives 2, and mono 4-bit (the ADPCM row) gives 1.
    const quint16 align = quint16(channels * ((bits + 7) / 8));
    // The 16-byte body holds the format tag, channels, rate, byte rate (rate times align), block
    // align and bits, in that order.
    return chunk("fmt ", le16(format) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits));
}

QByteArray riff(const QByteArray &chunks, const char *kind = "WAVE")
{
    // The RIFF size counts the 4-byte form type plus the chunks but not the 8-byte "RIFF" and size
    // header itself.
    return QByteArray("RIFF") + le32(quint32(4 + chunks.size())) + QByteArray(kind, 4) + chunks;
}

// 200 bytes keeps every data chunk non-empty and even, so no padding byte is added after it.
const QByteArray kSamples(200, '\x10');

} // namespace

class TestSound : public QObject {
    Q_OBJECT
private slots:
    void playableWav_data();
    void playableWav();
    void ourClickIsPlayable();
    void notARegularFile();
    void switchedOffReturnsAtOnce();
};

// Each row pairs the exact bytes written to disk with the verdict isPlayableWav must give for
// them.
void TestSound::playableWav_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("playable");

    QTest::newRow("16-bit mono") << riff(fmt(1, 1, 22050, 16) + chunk("data", kSamples)) << true;
    QTest::newRow("8-bit stereo") << riff(fmt(1, 2, 11025, 8) + chunk("data", kSamples)) << true;
    // The LIST body is 15 bytes, so this chunk carries a pad byte, and the check must step over it
    // to reach fmt.
    QTest::newRow("other chunk before fmt")
        << riff(chunk("LIST", QByteArray("INFOISFT\x03\x00\x00\x00xyz", 15)) + fmt(1, 1, 44100, 16) + chunk("data", kSamples))
        << true;
    QTest::newRow("odd chunk between fmt and data")
        << riff(fmt(1, 1, 8000, 8) + chunk("junk", QByteArray(3, 'j')) + chunk("data", kSamples)) << true;
    QTest::newRow("float samples") << riff(fmt(3, 1, 22050, 32) + chunk("data", kSamples)) << false;
    QTest::newRow("24-bit") << riff(fmt(1, 1, 22050, 24) + chunk("data", kSamples)) << false;
    QTest::newRow("extensible format") << riff(fmt(0xFFFE, 2, 48000, 16) + chunk("data", kSamples)) << false;
    QTest::newRow("ADPCM") << riff(fmt(2, 1, 22050, 4) + chunk("data", kSamples)) << false;
    QTest::newRow("no channels") << riff(fmt(1, 0, 22050, 16) + chunk("data", kSamples)) << false;
    QTest::newRow("rate 0") << riff(fmt(1, 1, 0, 16) + chunk("data", kSamples)) << false;
    QTest::newRow("empty data") << riff(fmt(1, 1, 22050, 16) + chunk("data", QByteArray())) << false;
    QTest::newRow("no data chunk") << riff(fmt(1, 1, 22050, 16)) << false;
    QTest::newRow("data before fmt") << riff(chunk("data", kSamples) + fmt(1, 1, 22050, 16)) << false;
    // The data header is appended after riff() has run, so it claims 400 bytes that neither follow
    // it nor are counted in the RIFF size.
    QTest::newRow("data cut off after its header")
        << riff(fmt(1, 1, 22050, 16)) + QByteArray("data") + le32(400) << false;
    QTest::newRow("not WAVE") << riff(fmt(1, 1, 22050, 16) + chunk("data", kSamples), "AVI ") << false;
    // Six bytes are shorter than the 12-byte RIFF header.
    QTest::newRow("header cut off") << QByteArray("RIFF\x10\x00", 6) << false;
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("text") << QByteArray("<html>click</html>\r\n") << false;
}

void TestSound::playableWav()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, playable);
    // The temporary folder and the file in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sound.wav"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(contents);
    f.close();
    QCOMPARE(isPlayableWav(QFile::encodeName(path)), playable);
}

void TestSound::ourClickIsPlayable()
{
    const QByteArray click = FileSystem::applicationHostFolder() + "/click.wav";
    QVERIFY2(QFile::exists(QFile::decodeName(click)), "click.wav is copied beside the test programs by the build");
    QVERIFY(isPlayableWav(click));
}

void TestSound::notARegularFile()
{
    QTemporaryDir dir;
    QVERIFY(!isPlayableWav(QByteArray()));
    QVERIFY(!isPlayableWav(QFile::encodeName(dir.filePath(QStringLiteral("missing.wav")))));
    QVERIFY(!isPlayableWav(QFile::encodeName(dir.path())));   // a folder
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("pipe.wav")));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    QVERIFY(!isPlayableWav(fifo));   // and it does not wait for a writer
}

void TestSound::switchedOffReturnsAtOnce()
{
    // If the variable is not set, the test stops here, so the calls below never reach the sound
    // library.
    QVERIFY2(qEnvironmentVariableIsSet("TARNWICK_NO_SOUND"), "CTest runs the tests with TARNWICK_NO_SOUND set");
    // Nothing to observe but that both return (and do not write a bell).
    playWavSync(FileSystem::applicationHostFolder() + "/click.wav");
    playWavSync(QByteArray());
    systemBeep();
}

// The moc include is needed because a Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSound)
#include "tst_sound.moc"
