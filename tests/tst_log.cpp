// The log pane on its own: selecting and copying as drawn, by mouse and keyboard.
#include "LogMemo.h"

#include <QClipboard>
#include <QtTest>

class TestLog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void selectAllCopiesEveryLine();

private:
    std::unique_ptr<TLogMemo> m_log;
};

void TestLog::init()
{
    m_log = std::make_unique<TLogMemo>();
    m_log->resize(400, 200);
    m_log->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_log.get()));
    QApplication::clipboard()->clear();
}

void TestLog::cleanup()
{
    m_log.reset();
}

void TestLog::selectAllCopiesEveryLine()
{
    m_log->appendLines(QByteArray("e\xcc\x81t\xc3\xa9\n\xe6\xbc\xa2\xe5\xad\x97\na\tb\n"));
    m_log->setFocus();
    QTest::keyClick(m_log.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_log.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString::fromUtf8("e\xcc\x81t\xc3\xa9\n\xe6\xbc\xa2\xe5\xad\x97\na\tb"));
}

QTEST_MAIN(TestLog)
#include "tst_log.moc"
