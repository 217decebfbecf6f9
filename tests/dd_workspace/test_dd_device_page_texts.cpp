// What the DD decides on the workspace page, as a hostile package decides it: a variable that its
// METHODs cut into more bit fields than it has bits, METHOD prompts and messages far longer than
// any real DD writes, and names of that length. The page keeps a variable's fields within its
// bits and says so on the card; every text is shown cut, with its length, wraps, and leaves the
// dialogs and the form within the screen; real texts are shown whole. Choices that look alike
// once cut still answer with the row the user chose.

#include "dd_bitfield_editor.h"
#include "dd_device_page_test_access.h"
#include "dd_device_page_test_support.h"
#include "dd_display_text.h"
#include "dd_menu_form_widget.h"
#include "dd_workspace_packages.h"
#include "labels.h"
#include "message_box.h"
#include "modal_dialog_answerer.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QScreen>
#include <QtTest>

#include <memory>

using namespace DdPageTest;
using Access = DdDevicePageTestAccess;

namespace {

QString withoutWrapHints(QString text)
{
    return text.remove(QChar(0x200B));
}

QSize screenSize()
{
    return QGuiApplication::primaryScreen()->availableGeometry().size();
}

bool runEnded(const DdDevicePage& page)
{
    return Access::methodRunGeneration(page) == 0;
}

// Whether the widget fits on the screen as it is and as small as its layout lets it be.
bool fitsOnScreen(const QWidget* widget)
{
    const QSize screen = screenSize();
    const QSize least = widget->minimumSizeHint().expandedTo(widget->minimumSize());
    return widget->width() <= screen.width() && widget->height() <= screen.height() && least.width() <= screen.width();
}

// The DD identifier of alike_mode in ddWorkspaceAlikeChoicesPackage.
constexpr quint32 kAlikeModeId = 60002;

// Rows of the METHOD text tests: a text of real length, and one three times the bound.
void addTextLengths()
{
    QTest::addColumn<int>("length");
    QTest::newRow("real length") << 300;
    QTest::newRow("three times the bound") << int(3 * kDdDisplayTextLimit);
}

}  // namespace

class TestDdDevicePageTexts : public QObject
{
    Q_OBJECT

private slots:
    // The masks 1 to n that bit_method compares bit_word with: one field each, as many as the
    // variable has bits, the editor one drop-down per field, and one line on the card when some
    // were dropped.
    void bitFieldsWithinTheVariable_data()
    {
        QTest::addColumn<int>("masks");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("kept");

        QTest::newRow("six masks, two bytes") << 6 << 2 << 6;
        QTest::newRow("300 masks, one byte") << 300 << 1 << 8;
        QTest::newRow("300 masks, two bytes") << 300 << 2 << 16;
        QTest::newRow("300 masks, eight bytes") << 300 << 8 << 64;
    }

    void bitFieldsWithinTheVariable()
    {
        QFETCH(int, masks);
        QFETCH(int, size);
        QFETCH(int, kept);
        const std::unique_ptr<DdDevicePage> shown = openPage(ddWorkspaceBitFieldPackage(masks, size), QStringLiteral("bits"));
        QVERIFY(shown);
        DdDevicePage& page = *shown;
        QVERIFY(page.selectTreeObject(QStringLiteral("menu"), DdTreeRole::MenuName, QStringLiteral("bit_menu")));
        auto* form = page.findChild<DdMenuFormWidget*>();
        QVERIFY(form);
        auto* editor = form->findChild<DdBitFieldEditor*>();
        QVERIFY(editor);
        QCOMPARE(int(editor->findChildren<QComboBox*>().size()), kept);
        QCOMPARE(int(editor->findChildren<QLabel*>().size()), kept);
        QVERIFY(editor->minimumSizeHint().width() <= screenSize().width());

        auto* note = form->findChild<QLabel*>(QStringLiteral("ddBitFieldLimitNote"));
        QCOMPARE(note != nullptr, masks > kept);
        if (note) {
            QCOMPARE(note->text(),
                     QStringLiteral("位域已截断：DD METHOD 推导出的位域多于该变量的 %1 位，仅保留前 %1 个。").arg(kept));
        }
        // The editor still composes the value: the first field, mask 1, takes code 1.
        editor->setRawValue(0);
        QComboBox* first = editor->findChildren<QComboBox*>().at(0);
        QCOMPARE(first->itemData(0).toULongLong(), quint64(1));
        editor->setRawValue(1);
        QCOMPARE(first->currentData().toULongLong(), quint64(1));
    }

    // SELECT_FROM_LIST: the prompt is shown cut, with its length, and wraps; the long option is
    // cut to one line; the dialog fits on the screen; the chosen option goes to the log cut. A
    // prompt of real length is shown whole.
    void longSelectionPrompt_data() { addTextLengths(); }

    void longSelectionPrompt()
    {
        QFETCH(int, length);
        const std::unique_ptr<DdDevicePage> shown = openPage(ddWorkspaceLongTextPackage(length, 0), QStringLiteral("select"));
        QVERIFY(shown);
        DdDevicePage& page = *shown;
        QByteArray prompt;
        while (prompt.size() < length)
            prompt += "Choose a value ";
        const QString expectedPrompt = QString::fromLatin1(prompt.left(length));

        ModalDialogAnswerer answerer;
        QString label;
        QStringList items;
        bool fits = false;
        answerer.answer([&](QWidget* dialog) {
            auto* input = qobject_cast<QInputDialog*>(dialog);
            QVERIFY(input);
            label = input->labelText();
            items = input->comboBoxItems();
            fits = fitsOnScreen(input);
            input->findChild<QComboBox*>()->setCurrentIndex(1);
            input->accept();
        });
        QVERIFY(page.selectTreeObject(QStringLiteral("method"), DdTreeRole::MethodName, QStringLiteral("long_select_method")));
        page.runSelectedMethod();
        QVERIFY(answerer.waitUntilAnswered());
        QTRY_VERIFY(runEnded(page));

        QCOMPARE(withoutWrapHints(label), ddDisplayText(expectedPrompt));
        QVERIFY(fits);
        QCOMPARE(items.size(), 2);
        const QString option(length, QLatin1Char('w'));
        QCOMPARE(items.at(1), length > 96 ? QString(96, QLatin1Char('w')) + QStringLiteral("…") : option);
        QVERIFY(logHas(&page, QStringLiteral("SELECT_FROM_LIST：m = 1（%1）").arg(ddDisplayText(option))));
        QVERIFY(logHas(&page, QStringLiteral("方法 long_select_method 执行完成")));
    }

    // Choices whose texts differ only after the cut to one line look alike in the drop-down; the
    // answer is still the row the user chose, and the dialog opens on the row it should.
    void choicesAlikeOnceCut_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("initialRow");
        QTest::addColumn<int>("chosenRow"); // -1: the initial row is kept
        QTest::addColumn<QString>("answer");

        const QString common = QStringLiteral("Output mode of the loop current Output mode of the loop current "
                                              "Output mode of the loop current Outp");
        const QString list = QStringLiteral("alike_select_method");
        const QString members = QStringLiteral("alike_input_method");
        const QString chosen = QStringLiteral("SELECT_FROM_LIST：m = %1（%2）");
        const QString written = QStringLiteral("DD 输入变量 %1 := %2").arg(kAlikeModeId);
        QTest::newRow("list, the second") << list << 0 << 1 << chosen.arg(1).arg(ddDisplayText(common + "second"));
        QTest::newRow("list, the first") << list << 0 << 0 << chosen.arg(0).arg(ddDisplayText(common + "first"));
        QTest::newRow("member, the last") << members << 1 << 2 << written.arg(3);
        QTest::newRow("member, the first") << members << 1 << 0 << written.arg(1);
        QTest::newRow("member, the default kept") << members << 1 << -1 << written.arg(2);
    }

    void choicesAlikeOnceCut()
    {
        QFETCH(QString, method);
        QFETCH(int, initialRow);
        QFETCH(int, chosenRow);
        QFETCH(QString, answer);
        const std::unique_ptr<DdDevicePage> shown = openPage(ddWorkspaceAlikeChoicesPackage(100), QStringLiteral("alike"));
        QVERIFY(shown);
        DdDevicePage& page = *shown;

        ModalDialogAnswerer answerer;
        QStringList items;
        int openedOn = -1;
        answerer.answer([&](QWidget* dialog) {
            auto* input = qobject_cast<QInputDialog*>(dialog);
            QVERIFY(input);
            items = input->comboBoxItems();
            auto* box = input->findChild<QComboBox*>();
            openedOn = box->currentIndex();
            if (chosenRow >= 0)
                box->setCurrentIndex(chosenRow);
            input->accept();
        });
        QVERIFY(page.selectTreeObject(QStringLiteral("method"), DdTreeRole::MethodName, method));
        page.runSelectedMethod();
        QVERIFY(answerer.waitUntilAnswered());
        QTRY_VERIFY(runEnded(page));

        QVERIFY(items.size() >= 2);
        QCOMPARE(items.at(1), items.at(0)); // cut alike
        QCOMPARE(openedOn, initialRow);
        QVERIFY2(logHas(&page, answer), qPrintable(SessionPageDriver::logLines(&page).join(QLatin1Char('\n'))));
        QVERIFY(logHas(&page, QStringLiteral("方法 %1 执行完成").arg(method)));
    }

    // ACKNOWLEDGE with a text without a blank: the box shows it cut and wrapped within the screen,
    // and the log line carries it cut too.
    void longAcknowledgement_data() { addTextLengths(); }

    void longAcknowledgement()
    {
        QFETCH(int, length);
        const std::unique_ptr<DdDevicePage> shown = openPage(ddWorkspaceLongTextPackage(length, 0), QStringLiteral("ack"));
        QVERIFY(shown);
        DdDevicePage& page = *shown;
        const QString text(length, QLatin1Char('w'));

        ModalDialogAnswerer answerer;
        QString content;
        bool fits = false;
        int contentHeight = 0;
        answerer.answer([&](QWidget* dialog) {
            auto* box = qobject_cast<FluentQt::MessageBox*>(dialog);
            QVERIFY(box);
            QCOMPARE(box->objectName(), QStringLiteral("ddMethodAcknowledgementDialog"));
            content = box->contentLabel()->text();
            contentHeight = box->contentLabel()->height();
            fits = fitsOnScreen(box);
            ModalDialogAnswerer::findButton(box, QStringLiteral("继续"))->click();
        });
        QVERIFY(page.selectTreeObject(QStringLiteral("method"), DdTreeRole::MethodName, QStringLiteral("long_ack_method")));
        page.runSelectedMethod();
        QVERIFY(answerer.waitUntilAnswered());
        QTRY_VERIFY(runEnded(page));

        QCOMPARE(withoutWrapHints(content), ddDisplayText(text));
        QVERIFY(fits);
        // Wrapped: more than one line high.
        QVERIFY(contentHeight > 2 * QFontMetrics(page.font()).height());
        QVERIFY(logHas(&page, QStringLiteral("ACKNOWLEDGE：%1").arg(ddDisplayText(text))));
        QVERIFY(logHas(&page, QStringLiteral("方法 long_ack_method 执行完成")));
    }

    // Variables whose names are three times the bound: the tree, the cards and the detail dialog
    // show them cut (a card on one line, its tool tip to the bound), and neither the form nor the
    // dialog is wider than the screen.
    void longNames()
    {
        const int length = int(3 * kDdDisplayTextLimit);
        const std::unique_ptr<DdDevicePage> shown = openPage(ddWorkspaceLongTextPackage(length, 3), QStringLiteral("names"));
        QVERIFY(shown);
        DdDevicePage& page = *shown;
        QVERIFY(page.selectTreeObject(QStringLiteral("menu"), DdTreeRole::MenuName, QStringLiteral("long_names_menu")));

        QTreeWidget* view = tree(&page);
        int longItems = 0;
        for (const auto& entry : itemsInPreOrder(view)) {
            QTreeWidgetItem* item = entry.first;
            QVERIFY(item->text(0).size() <= kDdDisplayTextLimit);
            QVERIFY(item->toolTip(0).size() <= kDdDisplayTextLimit + kDdDisplayTextLimit / 32);
            if (item->text(0).endsWith(QStringLiteral("字）")))
                ++longItems;
        }
        QCOMPARE(longItems, 3);

        auto* form = page.findChild<DdMenuFormWidget*>();
        QVERIFY(form);
        const QList<QLabel*> labels = form->findChildren<QLabel*>();
        int cutNames = 0;
        for (QLabel* label : labels) {
            QVERIFY(label->text().size() <= kDdDisplayTextLimit + kDdDisplayTextLimit / 32);
            QVERIFY(label->toolTip().size() <= 3 * (kDdDisplayTextLimit + kDdDisplayTextLimit / 32) + 32);
            // The name on one line, the whole (cut) name in its tool tip.
            if (withoutWrapHints(label->toolTip()).contains(QStringLiteral("…（共 %1 字）").arg(length))) {
                QVERIFY(label->text().endsWith(QStringLiteral("…")));
                QVERIFY(withoutWrapHints(label->text()).size() <= 97);
                ++cutNames;
            }
        }
        QCOMPARE(cutNames, 3);
        QVERIFY(form->minimumSizeHint().width() <= screenSize().width());

        QDialog* detail = page.findChild<QDialog*>();
        QVERIFY(detail);
        detail->show();
        QVERIFY(QTest::qWaitForWindowExposed(detail));
        QVERIFY(detail->windowTitle().size() <= 100);
        // The dialog keeps the size it opens with; the names do not make it wider.
        QCOMPARE(detail->width(), 860);
        QVERIFY(detail->minimumSizeHint().width() <= screenSize().width());
        detail->hide();
    }

private:
    // A page on the package, shown; null when it could not be shown.
    std::unique_ptr<DdDevicePage> openPage(const DdFixturePackage& package, const QString& folder)
    {
        auto page = std::make_unique<DdDevicePage>(writePackage(directory, package, folder), nullptr);
        page->resize(1100, 800);
        page->show();
        if (!QTest::qWaitForWindowExposed(page.get()))
            return nullptr;
        return page;
    }

    QTemporaryDir directory;
};

QTEST_MAIN(TestDdDevicePageTexts)
#include "test_dd_device_page_texts.moc"
