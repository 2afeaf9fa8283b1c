// The real program started without arguments, on Qt's offscreen platform:
// its lists begin at the folder it was started from. The start-up probe
// ends it as soon as its window is on screen and names the folder the
// lists show.

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TstPlainStart : public QObject {
    Q_OBJECT
private slots:
    void listsBeginWhereStarted_data();
    void listsBeginWhereStarted();
};

void TstPlainStart::listsBeginWhereStarted_data()
{
    QTest::addColumn<QString>("startedIn");   // relative to the temporary folder
    QTest::addColumn<QString>("shown");       // the folder list's path
    QTest::newRow("the drive's root") << "drive" << "c:\\";
    QTest::newRow("a folder on the drive") << "drive/Web Site" << "c:\\Web Site";
    QTest::newRow("two levels down") << "drive/Web Site/IMAGES" << "c:\\Web Site\\IMAGES";
    // A folder on no drive letter: the current drive's root.
    QTest::newRow("outside every drive") << "elsewhere" << "c:\\";
}

void TstPlainStart::listsBeginWhereStarted()
{
    QFETCH(QString, startedIn);
    QFETCH(QString, shown);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("drive/Web Site/IMAGES")));
    QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("elsewhere")));

    QProcess p;
    p.setProgram(QStringLiteral(TW_PROGRAM));
    p.setWorkingDirectory(tmp.filePath(startedIn));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TARNWICK_NO_SOUND"), QStringLiteral("1"));
    env.insert(QStringLiteral("TARNWICK_DRIVES"), QStringLiteral("c=") + tmp.filePath(QStringLiteral("drive")));
    env.insert(QStringLiteral("TARNWICK_STARTUP_PROBE"), QStringLiteral("0"));
    p.setProcessEnvironment(env);
    p.start();
    QVERIFY(p.waitForStarted());
    QVERIFY2(p.waitForFinished(120000), "the program did not end when its window appeared");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);

    QString line;
    for (const QString &l : QString::fromLocal8Bit(p.readAllStandardError()).split(QLatin1Char('\n')))
        if (l.startsWith(QLatin1String("startup ")))
            line = l;
    QVERIFY2(!line.isEmpty(), "no start-up line");
    const QString marker = QStringLiteral("[Tarnwick, Beta Retail Version] ");
    const qsizetype at = line.indexOf(marker);
    QVERIFY2(at >= 0, qPrintable(line));
    QCOMPARE(line.mid(at + marker.size()), shown);
}

QTEST_GUILESS_MAIN(TstPlainStart)
#include "tst_plain_start.moc"
