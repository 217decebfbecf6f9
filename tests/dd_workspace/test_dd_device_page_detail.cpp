// The detail dialog of the DD workspace page: opening it, the request form of a command and the
// payload it yields, the payload structure and frame preview tables, the previews of METHODs,
// menus, variables and of nothing, the state of the dialog's buttons, and the one check of each
// METHOD body that the menu form, the preview and the run check share.

#include "dd_device_page_test_access.h"
#include "dd_device_page_test_support.h"
#include "dd_workspace_packages.h"
#include "breadcrumb_bar.h"
#include "dd_menu_form_widget.h"
#include "cards.h"
#include "inputs.h"
#include "labels.h"
#include "pivot.h"
#include "hart_response_decoding.h"
#include "hart_test_frames.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableWidget>
#include <QtTest>

using namespace DdPageTest;

namespace {

// Walks the descendants of `page` that are a T and returns the first with this accessible name, or
// nullptr. Hidden widgets are found too, and so are editors waiting for deleteLater, so a caller
// that has just replaced a form must flush the deferred deletes before it trusts the result.
template <typename T>
T* named(QWidget* page, const QString& accessibleName)
{
    for (T* widget : page->findChildren<T*>()) {
        if (widget->accessibleName() == accessibleName)
            return widget;
    }
    return nullptr;
}

// The dialog is a child of the page from construction on, so this finds it whether or not it is
// open.
QDialog* dialog(QWidget* page)
{
    return page->findChild<QDialog*>();
}

QTableWidget* frameTable(QWidget* page)
{
    return named<QTableWidget>(page, QStringLiteral("HART 请求帧结构预览"));
}

// Recognised by its shape, five columns with 方向 as the first header, and not by an accessible
// name. A change to that header or to the column count makes this return nullptr. The test for a
// null header item lets other tables with five columns pass by.
QTableWidget* payloadTable(QWidget* page)
{
    for (QTableWidget* table : page->findChildren<QTableWidget*>()) {
        if (table->columnCount() == 5 && table->horizontalHeaderItem(0)
            && table->horizontalHeaderItem(0)->text() == QStringLiteral("方向"))
            return table;
    }
    return nullptr;
}

QPlainTextEdit* hexBox(QWidget* page)
{
    return named<QPlainTextEdit>(page, QStringLiteral("DD 命令请求载荷"));
}

// Searching by the base class QAbstractButton finds a button of whatever concrete class the page
// uses. The accessible names are therefore part of what these tests hold fixed.
QAbstractButton* button(QWidget* page, const QString& accessibleName)
{
    return named<QAbstractButton>(page, accessibleName);
}

QAbstractButton* sendButton(QWidget* page)
{
    return button(page, QStringLiteral("发送选中的 DD 命令"));
}

// The card that holds the StrongBodyLabel `title`.
QWidget* card(QWidget* page, const QString& title)
{
    for (FluentQt::StrongBodyLabel* label : page->findChildren<FluentQt::StrongBodyLabel*>()) {
        if (label->text() == title)
            return label->parentWidget();
    }
    return nullptr;
}

// Reads the first caption label inside the card titled 命令概览. Without such a card it gives
// "<missing>", so that a comparison fails with a readable text instead of a crash.
QString overview(QWidget* page)
{
    QWidget* overviewCard = card(page, QStringLiteral("命令概览"));
    return overviewCard ? overviewCard->findChild<FluentQt::CaptionLabel*>()->text() : QStringLiteral("<missing>");
}

// Gives one text per row, top to bottom. A cell without an item becomes "<null>", which keeps it
// apart from a cell whose text is empty.
QStringList column(QTableWidget* table, int col)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts.append(table->item(row, col) ? table->item(row, col)->text() : QStringLiteral("<null>"));
    return texts;
}

// Searches the tree in pre-order for the kind and the DD name kept in the item's data roles, not
// for the text on display. When several rows carry the same name the first one wins, as `found` is
// set once.
QTreeWidgetItem* findItem(QTreeWidget* view, const QString& kind, const QString& ddText)
{
    QTreeWidgetItem* found = nullptr;
    // A std::function held by name, because the lambda calls itself for the children and a lambda
    // stored in `auto` could not name itself here.
    std::function<void(QTreeWidgetItem*)> visit = [&](QTreeWidgetItem* item) {
        if (!found && item->data(0, DdTreeRole::Kind).toString() == kind
            && item->data(0, DdTreeRole::DdText).toString() == ddText)
            found = item;
        for (int i = 0; i < item->childCount(); ++i)
            visit(item->child(i));
    };
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        visit(view->topLevelItem(i));
    return found;
}

// Makes the row current, which updates the preview but emits no itemClicked, so the dialog stays
// closed. Returns false if the tree does not show the command, for example while the page is still
// in menu mode; callers therefore go through showLibrary first.
bool selectCommand(DdDevicePage* page, const QString& ddName)
{
    QTreeWidgetItem* item = findItem(tree(page), QStringLiteral("command"), ddName);
    if (!item)
        return false;
    tree(page)->setCurrentItem(item);
    return true;
}

// Switches the browse pivot from menus to the command library, so that the tree lists commands
// whether or not a menu names them.
void showLibrary(DdDevicePage* page)
{
    page->findChild<FluentQt::Pivot*>(QStringLiteral("ddBrowseMode"))->setCurrentItem(QStringLiteral("commands"));
}

}  // namespace

// The tests share one package on disk and each builds its own page from it, so selections and
// edits do not carry over from one test to the next. Most of them select something in the tree or
// emit a signal of the menu form, then read the result back from the widgets of the detail dialog.
// Those widgets exist while the dialog is hidden, so few tests need to open it.
class TestDdDevicePageDetail : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the other slots, and QtTest runs none of them if a check fails here, so they may
    // rely on `path` being a written package.
    void initTestCase()
    {
        // Sends the QStandardPaths locations to test directories, so it has to come before the
        // first page is built; otherwise what a page stores there could mix with the user's own
        // data.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(directory.isValid());
        path = writePackage(directory, ddWorkspaceDetailPackage());
        QVERIFY(!path.isEmpty());
    }

    // Follows one dialog through its life: built hidden with the page, opened by the button,
    // closed, and still the same object afterwards.
    void theDialogIsBuiltHiddenAndOpensFromTheDetailButton()
    {
        DdDevicePage page(path, nullptr);
        page.show();
        QDialog* window = dialog(&page);
        QVERIFY(window);
        QVERIFY(!window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("DD 命令详情与发送"));
        QCOMPARE(window->minimumSize(), QSize(720, 560));
        QCOMPARE(window->size(), QSize(860, 760));
        QVERIFY(!window->isModal());
        // The Qt::Dialog flag contains the Qt::Window bit, so this holds for a dialog as for a
        // plain window. It fails if the dialog is ever embedded in the page as an ordinary child
        // widget.
        QVERIFY(window->windowFlags() & Qt::Window);
        QCOMPARE(hexBox(&page)->placeholderText(), QStringLiteral("无结构化请求字段时使用 Hex 载荷"));
        QCOMPARE(payloadTable(&page)->columnCount(), 5);
        QCOMPARE(button(&page, QStringLiteral("用配对读命令的上次响应填充写参数"))->text(), QStringLiteral("用上次读值填充"));

        // Menu mode: the button opens the root menu.
        QAbstractButton* details = button(&page, QStringLiteral("查看命令详情与发送"));
        // click() does nothing on a disabled button, so this check keeps a disabled button from
        // showing up later as a dialog that failed to open.
        QVERIFY(details->isEnabled());
        details->click();
        QVERIFY(window->isVisible());
        QVERIFY2(window->windowTitle().startsWith(QStringLiteral("DD 菜单 · ")), qPrintable(window->windowTitle()));
        // With a menu selected the dialog shows the menu form in place of the parts that belong to
        // one command: request parameters, frame preview and send button. isVisible works here
        // because both the page and the dialog are shown.
        QVERIFY(!card(&page, QStringLiteral("请求参数"))->isVisible());
        QVERIFY(!card(&page, QStringLiteral("请求帧预览"))->isVisible());
        QVERIFY(!sendButton(&page)->isVisible());
        QVERIFY(page.findChild<DdMenuFormWidget*>()->isVisible());
        auto* breadcrumb = page.findChild<FluentQt::BreadcrumbBar*>();
        QCOMPARE(breadcrumb->count(), 1);
        QCOMPARE(breadcrumb->items().first().routeKey, QStringLiteral("root_menu"));
        QVERIFY(!button(&page, QStringLiteral("返回上级菜单"))->isEnabled());
        // The back button with a path of one menu does nothing.
        button(&page, QStringLiteral("返回上级菜单"))->click();
        // The root menu has no parent, so the path must not shrink to nothing: the selection is
        // still root_menu after the click.
        QCOMPARE(page.selectedMenu().name, QStringLiteral("root_menu"));

        // Closing only hides it.
        window->close();
        QVERIFY(!window->isVisible());
        // Closing must not delete the dialog, since the same object with its form and tables
        // serves the next opening.
        QVERIFY(dialog(&page) == window);
    }

    // Covers the one request that can be framed without a known device: command 0 with the short
    // address. The page has no session here, yet the preview is complete.
    void commandZeroShowsSevenFrameRows()
    {
        DdDevicePage page(path, nullptr);
        showLibrary(&page);
        QVERIFY(selectCommand(&page, QStringLiteral("read_unique_identifier")));
        QCOMPARE(column(frameTable(&page), 0),
                 (QStringList{"前导符", "定界符", "地址", "命令", "字节数", "数据", "校验"}));
        // The check byte is the XOR of the bytes from the delimiter to the end of the data,
        // without the preambles: 02 ^ 80 ^ 00 ^ 00 = 82. With no data the byte count is 0 and the
        // data row reads 无.
        QCOMPARE(column(frameTable(&page), 1), (QStringList{"FF ×5", "0X02", "80", "0X00 (CMD 0)", "0", "无", "0X82"}));
        QVERIFY(dialog(&page)->windowTitle().startsWith(QStringLiteral("CMD 0 · ")));
        QVERIFY2(overview(&page).startsWith(QStringLiteral("CMD 0 · ")), qPrintable(overview(&page)));
        QVERIFY(overview(&page).contains(QStringLiteral("\n名称：")));
        QVERIFY(overview(&page).contains(QStringLiteral("（DD: read_unique_identifier）")));
        QVERIFY(overview(&page).contains(QStringLiteral("\nDD 修订：")));
        // Sendable, but the page has no session.
        QVERIFY(!sendButton(&page)->isEnabled());
        // The tooltip gives the reason for the disabled button. Here it is the missing session and
        // not the command, whose frame is fine.
        QCOMPARE(sendButton(&page)->toolTip(), QStringLiteral("请先在通用设备页建立连接"));
        // A read command has no fill button.
        QVERIFY(!button(&page, QStringLiteral("用配对读命令的上次响应填充写参数"))->isVisibleTo(&page));
        // The response rows of the structure table.
        QCOMPARE(column(payloadTable(&page), 0), QStringList{"响应"});
        // Reply rows have this colour in the direction column, request rows the blue checked in
        // byteColumnsOfTheStructureTable.
        QCOMPARE(payloadTable(&page)->item(0, 0)->foreground().color(), QColor("#0f9f8f"));
    }

    // A command without a number can be browsed but not sent: the preview shrinks to a single row
    // with the reason, and the send button is off.
    void aCommandWithoutNumberCannotBeFramed()
    {
        DdDevicePage page(path, nullptr);
        showLibrary(&page);
        QVERIFY(selectCommand(&page, QStringLiteral("vendor_token")));
        QVERIFY2(overview(&page).startsWith(QStringLiteral("CMD -- · ")), qPrintable(overview(&page)));
        // The title prints the stored number -1, whereas the overview writes "--" for it. The nine
        // characters compared are "CMD -1 · " with its last blank.
        QCOMPARE(dialog(&page)->windowTitle().left(9), QStringLiteral("CMD -1 · "));
        QCOMPARE(column(frameTable(&page), 0), QStringList{"预览"});
        QCOMPARE(column(frameTable(&page), 1), QStringList{"当前命令没有可发送的 HART CMD 编号。"});
        QVERIFY(!sendButton(&page)->isEnabled());
        QVERIFY(!payloadTable(&page)->isVisibleTo(&page) || payloadTable(&page)->rowCount() == 0);
    }

    // The byte column is a running offset over the sizes of the fields before it. Sizes 1, 2 and 4
    // give 0, then 1-2, then 3-6; a single byte is written without a dash. The count starts again
    // at 0 for the reply, as the second half of the first row shows.
    void byteColumnsOfTheStructureTable_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("directions");
        QTest::addColumn<QStringList>("bytes");
        QTest::newRow("sizes 1, 2, 4") << "write_layout" << QStringList{"请求", "请求", "请求", "响应", "响应", "响应"}
                                       << QStringList{"0", "1-2", "3-6", "0", "1-2", "3-6"};
        QTest::newRow("packed word") << "write_packed" << QStringList{"请求", "请求", "请求"}
                                     << QStringList{"0", "1", "2"};
    }

    void byteColumnsOfTheStructureTable()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, directions);
        QFETCH(QStringList, bytes);
        DdDevicePage page(path, nullptr);
        showLibrary(&page);
        page.show();
        QVERIFY(selectCommand(&page, command));
        QTableWidget* table = payloadTable(&page);
        QCOMPARE(column(table, 0), directions);
        QCOMPARE(column(table, 1), bytes);
        // Visibility is measured up to the dialog, since the dialog is not open and isVisible
        // would be false whatever the card's own state.
        QVERIFY(card(&page, QStringLiteral("载荷结构"))->isVisibleTo(dialog(&page)));
        QCOMPARE(table->item(0, 0)->foreground().color(), QColor("#3b82f6"));
        // The table is as high as its header, 34 pixels a row for at most seven rows, and 6 more.
        // The six rows of write_layout add 34 * 6 + 6 = 210 pixels to the header and the three of
        // write_packed 108, so neither reaches the limit of seven.
        QCOMPARE(table->height(), table->horizontalHeader()->sizeHint().height() + 34 * qMin(int(bytes.size()), 7) + 6);
        if (command == QLatin1String("write_packed")) {
            // A field that takes only some bits of a packed word names those bits in the last
            // column; a field with nothing to note there gets a dash, as row 0 shows.
            QVERIFY2(table->item(2, 4)->text().startsWith(QStringLiteral("命令打包 bit11:8")),
                     qPrintable(table->item(2, 4)->text()));
            QCOMPARE(table->item(0, 4)->text(), QStringLiteral("—"));
        }
    }

    // Follows the values from the editors to the payload and the preview: defaults first, then
    // edits, then a value that cannot be encoded, and at last a return to the command.
    void theRequestFormHasOneEditorPerField()
    {
        DdDevicePage page(path, nullptr);
        showLibrary(&page);
        QVERIFY(selectCommand(&page, QStringLiteral("write_limits")));

        auto* limit = named<QLineEdit>(&page, QStringLiteral("请求字段 loop_limit"));
        QVERIFY(limit);
        QCOMPARE(limit->placeholderText(), QStringLiteral("0 ~ ? mA"));
        QCOMPARE(limit->text(), QStringLiteral("0"));
        // The hex box and the editors exclude each other: a command whose fields can be edited
        // hides the box. The check goes up to the dialog because the dialog itself is closed.
        QVERIFY(!hexBox(&page)->isVisibleTo(dialog(&page)));
        const auto labels = limit->parentWidget()->findChildren<FluentQt::CaptionLabel*>();
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->width(), 360);
        // The first line of the tooltip carries the label text with type, size and range, and the
        // lines after it the DD name. section with 1 and no end takes everything from the second
        // line on.
        const QString labelText = labels.first()->toolTip().section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(labelText.endsWith(QStringLiteral("  [FLOAT, 4B]  0~? mA")), qPrintable(labelText));
        QCOMPARE(labels.first()->toolTip().section(QLatin1Char('\n'), 1), QStringLiteral("DD: loop_limit"));

        // The default 3 selects the option of that value.
        auto* damping = named<QComboBox>(&page, QStringLiteral("请求字段 damping_mode"));
        QVERIFY(damping);
        QList<int> values;
        for (int i = 0; i < damping->count(); ++i)
            values.append(damping->itemData(i).toInt());
        QCOMPARE(values, (QList<int>{1, 3}));
        // The options hold the values 1 and 3, so the default 3 is index 1. The combo box must
        // select by value: taking the default as an index would point past its end.
        QCOMPARE(damping->currentIndex(), 1);

        // What the editors hold goes into the frame (command 132 needs the long address, so the
        // payload is read from the page), and every edit updates it.
        QString error;
        // Four bytes of float followed by one byte of enumeration, in field order: 0.0 is 00 00 00
        // 00 and the default option is 03. Below, 12.5 becomes 41 48 00 00, the IEEE 754 single
        // with its high byte first, and choosing index 0 turns the last byte into 01.
        QCOMPARE(page.currentPayload(&error), QByteArray::fromHex("0000000003"));
        QCOMPARE(error, QString());
        // The payload is valid, but without a session no long address is known, so the refusal of
        // the short frame takes the place of the seven rows.
        QCOMPARE(column(frameTable(&page), 1), QStringList{"CMD 132 不能使用短帧；请先用 CMD 0 发现 5 字节长地址。"});
        limit->setText(QStringLiteral("12.5"));
        QCOMPARE(page.currentPayload(&error), QByteArray::fromHex("4148000003"));
        damping->setCurrentIndex(0);
        QCOMPARE(page.currentPayload(&error), QByteArray::fromHex("4148000001"));
        QCOMPARE(error, QString());

        // A value the encoder refuses is the one row of the preview and keeps the button off.
        limit->setText(QStringLiteral("abc"));
        // The encoder's error reaches the user through the preview and the caller through `error`,
        // and both must carry the same text. The payload is then empty, so a caller has to read
        // the error to tell this from a command that takes no data.
        QCOMPARE(column(frameTable(&page), 0), QStringList{"预览"});
        QVERIFY(!frameTable(&page)->item(0, 1)->text().isEmpty());
        QCOMPARE(page.currentPayload(&error), QByteArray());
        QCOMPARE(error, frameTable(&page)->item(0, 1)->text());
        QVERIFY(!sendButton(&page)->isEnabled());

        // Leaving the command and coming back starts from the defaults again.
        QVERIFY(selectCommand(&page, QStringLiteral("write_layout")));
        QVERIFY(!named<QLineEdit>(&page, QStringLiteral("请求字段 loop_limit")) ||
                !named<QLineEdit>(&page, QStringLiteral("请求字段 loop_limit"))->isVisibleTo(&page));
        QVERIFY(selectCommand(&page, QStringLiteral("write_limits")));
        // The editors of the earlier form may still be children of the page until their deferred
        // delete runs. Flushing it here makes the lookup below find the new editor with its
        // default 0 and not the old one holding "abc".
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(named<QLineEdit>(&page, QStringLiteral("请求字段 loop_limit"))->text(), QStringLiteral("0"));
    }

    // With the values 1, 3, 3 and the default 3 the later match at index 2 is chosen. With 1 and 2
    // nothing matches, and the first option stays current.
    void anEnumeratedFieldStartsAtItsDefault_data()
    {
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<int>("current");
        QTest::newRow("the last of two matches") << QList<int>{1, 3, 3} << 2;
        QTest::newRow("no match") << QList<int>{1, 2} << 0;
    }

    // Hands a command built in the test straight to rebuildRequestForm, as the option lists needed
    // here, with a repeated or a missing default, are easier to build than to import from a
    // package.
    void anEnumeratedFieldStartsAtItsDefault()
    {
        QFETCH(QList<int>, values);
        QFETCH(int, current);
        DdDevicePage page(path, nullptr);
        showLibrary(&page);
        HartCommandDefinition command;
        command.id = QStringLiteral("test:enum");
        command.commandNumber = 132;
        HartCommandField field;
        field.name = QStringLiteral("damping_mode");
        field.type = QStringLiteral("ENUMERATED");
        field.byteSize = 1;
        field.hasDefaultValue = true;
        field.defaultValue = 3;
        // Only the value 1 gets a label, so the combo box has to show both forms of text: label
        // and number for index 0, the bare number for the options without a label.
        for (int value : values)
            field.enumOptions.append(HartEnumOption{value, value == 1 ? QStringLiteral("Fast") : QString(), QString()});
        command.requestFields = {field};
        page.rebuildRequestForm(&command);
        auto* combo = named<QComboBox>(&page, QStringLiteral("请求字段 damping_mode"));
        QVERIFY(combo);
        QCOMPARE(combo->count(), values.size());
        QCOMPARE(combo->currentIndex(), current);
        QCOMPARE(combo->itemText(0), QStringLiteral("%1 (1)").arg(hartEnumOptionDisplayLabel(field.enumOptions.first())));
        QCOMPARE(combo->itemText(1), QString::number(values.at(1)));
        QVERIFY(!hexBox(&page)->isVisibleTo(dialog(&page)));
    }

    // The hex box takes over when there are no request fields, or when one of them has no size. In
    // the last row the sizes are 1, 0 and 2: the one field of size 0 leaves the bytes after it
    // without a position, so the whole command falls back to hex.
    void theHexBoxHoldsADefaultPayload_data()
    {
        QTest::addColumn<QList<int>>("fieldSizes");
        QTest::addColumn<QByteArray>("defaultPayload");
        QTest::addColumn<QString>("text");
        QTest::newRow("no fields, default payload") << QList<int>{} << QByteArray::fromHex("060001") << "06 00 01";
        QTest::newRow("no fields, no default") << QList<int>{} << QByteArray() << "";
        QTest::newRow("a field without size") << QList<int>{1, 0, 2} << QByteArray::fromHex("0A") << "0A";
    }

    void theHexBoxHoldsADefaultPayload()
    {
        QFETCH(QList<int>, fieldSizes);
        QFETCH(QByteArray, defaultPayload);
        QFETCH(QString, text);
        DdDevicePage page(path, nullptr);
        showLibrary(&page);
        HartCommandDefinition command;
        command.id = QStringLiteral("test:%1").arg(QTest::currentDataTag());
        command.commandNumber = 6;
        command.defaultPayload = defaultPayload;
        for (int size : fieldSizes) {
            HartCommandField field;
            // The name uses the number of fields appended so far, which gives field_0, field_1 and
            // field_2.
            field.name = QStringLiteral("field_%1").arg(command.requestFields.size());
            field.type = QStringLiteral("UNSIGNED");
            field.byteSize = size;
            command.requestFields.append(field);
        }
        // Puts other text in the box first, to show that rebuilding replaces it even when the
        // default payload is empty.
        hexBox(&page)->setPlainText(QStringLiteral("FF"));
        page.rebuildRequestForm(&command);
        QCOMPARE(hexBox(&page)->toPlainText(), text);
        QVERIFY(hexBox(&page)->isVisibleTo(dialog(&page)));
        // field_0 has a size of its own in the last row, yet gets no editor: the form is built for
        // all fields or for none.
        QVERIFY(!named<QLineEdit>(&page, QStringLiteral("请求字段 field_0")));
        QString error = QStringLiteral("stale");
        QCOMPARE(page.currentPayload(&error), defaultPayload);
        // A successful call has to clear the old message, not merely leave it alone. Callers that
        // reuse one string for several calls depend on this.
        QVERIFY(error.isNull());
    }

    // "0x06, 00;0X01" loses its prefixes and separators and gives 06 00 01. Blanks alone are an
    // empty payload and no error. "060" has three digits and fails on the count, whereas "0G" has
    // an even count and so reaches the check of the characters.
    void theHexBoxIsParsed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("error");
        QTest::newRow("separators and prefixes") << "0x06, 00;0X01" << QByteArray::fromHex("060001") << "";
        QTest::newRow("blanks only") << "   \n " << QByteArray() << "";
        QTest::newRow("odd digits") << "060" << QByteArray() << "十六进制字符数量必须为偶数。";
        QTest::newRow("not hexadecimal") << "0G" << QByteArray() << "包含非十六进制字符。";
    }

    // Checks two stages in turn: currentPayload reports what the parser says of the text, and the
    // frame preview adds what the frame builder says of the parsed bytes.
    void theHexBoxIsParsed()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, payload);
        QFETCH(QString, error);
        DdDevicePage page(path, nullptr);
        showLibrary(&page);
        // A command without request fields reads the hex box.
        QVERIFY(selectCommand(&page, QStringLiteral("read_unique_identifier")));
        hexBox(&page)->setPlainText(text);
        QString message;
        QCOMPARE(page.currentPayload(&message), payload);
        QCOMPARE(message, error);
        // The parser's message, else the builder's verdict on the bytes (command 0 takes none).
        const QString expected = !error.isEmpty()       ? error
                                 : !payload.isEmpty()   ? QStringLiteral("CMD 0 请求数据长度为 3 字节，必须为 0 字节。")
                                                        : QString();
        // In the row of blanks nothing is refused and the preview starts with the preambles. For
        // 06 00 01 the parser has no complaint, but command 0 takes no data, so the builder's
        // message is the one row shown.
        if (!expected.isEmpty())
            QCOMPARE(column(frameTable(&page), 1), QStringList{expected});
        else
            QCOMPARE(column(frameTable(&page), 1).value(0), QStringLiteral("FF ×5"));
    }

    // A METHOD is not a command: its preview lists the commands it uses, while the frame table and
    // the send button only tell the user to run it or to choose a related command.
    void methodPreviewListsVendorTransactions()
    {
        DdDevicePage page(path, nullptr);
        QVERIFY(page.selectTreeObject(QStringLiteral("method"), DdTreeRole::MethodName,
                                      QStringLiteral("vendor_session_method")));
        const QStringList lines = overview(&page).split(QLatin1Char('\n'));
        // The related commands follow this heading, one indented line each, so the test reads the
        // line after it. indexOf gives -1 if the heading is missing, which the check below catches
        // before the index is used.
        const int header = int(lines.indexOf(QStringLiteral("关联 HART 命令：")));
        QVERIFY2(header > 0, qPrintable(overview(&page)));
        QCOMPARE(lines.at(header + 1), QStringLiteral("    CMD 130 · 厂商事务载荷 0X05、0X10（可发送）"));
        QCOMPARE(lines.at(1), QStringLiteral("DD 原文：vendor_session_method"));
        QVERIFY(lines.last().startsWith(QStringLiteral("源码摘要：")));
        // A source summary that ends in "..." would mean the text was cut; the body of this METHOD
        // is short enough to be shown whole.
        QVERIFY(!lines.last().endsWith(QStringLiteral("...")));
        QCOMPARE(dialog(&page)->windowTitle(), QStringLiteral("DD 命令详情与发送"));
        QCOMPARE(column(frameTable(&page), 1), QStringList{"运行方法或选择关联命令"});
        QVERIFY(!sendButton(&page)->isEnabled());
        QCOMPARE(sendButton(&page)->toolTip(), QStringLiteral("请选择关联 HART 命令，或点击运行方法"));
        QAbstractButton* run = button(&page, QStringLiteral("运行选中的 METHOD 脚本"));
        QVERIFY(!run->isEnabled());
        QVERIFY(!button(&page, QStringLiteral("用配对读命令的上次响应填充写参数"))->isVisibleTo(dialog(&page)));
        QVERIFY(!hexBox(&page)->isVisibleTo(dialog(&page)));
    }

    // A variable cannot be sent either. Its preview gives unit, range and related commands, and
    // the tooltip of the send button points to those commands.
    void variablePreviewShowsUnitAndRange()
    {
        DdDevicePage page(path, nullptr);
        QVERIFY(page.selectTreeObject(QStringLiteral("variable"), DdTreeRole::VariableName, QStringLiteral("loop_limit")));
        const QStringList lines = overview(&page).split(QLatin1Char('\n'));
        QVERIFY2(lines.contains(QStringLiteral("单位：milliamperes (mA) / 0x27")), qPrintable(overview(&page)));
        // The range has a lower end of 0 and no upper end to show, which is written as a question
        // mark, as in the placeholder of the request editor.
        QVERIFY(lines.contains(QStringLiteral("量程：0 ~ ?")));
        QVERIFY(lines.contains(QStringLiteral("DD 原文：loop_limit")));
        const int header = int(lines.indexOf(QStringLiteral("关联 HART 命令：")));
        QVERIFY(header > 0);
        QVERIFY2(lines.at(header + 1).startsWith(QStringLiteral("    CMD 132 · ")), qPrintable(lines.at(header + 1)));
        QVERIFY(lines.at(header + 1).endsWith(QStringLiteral(" · 写入（可发送）")));
        QCOMPARE(column(frameTable(&page), 1), QStringList{"请选择变量下的关联命令"});
        QCOMPARE(sendButton(&page)->toolTip(), QStringLiteral("请选择变量下的关联 HART 命令"));
    }

    // A search without a match leaves nothing selected. The overview, the preview and the buttons
    // must then fall back to their empty state and not keep the last command.
    void nothingSelectedInTheLibrary()
    {
        DdDevicePage page(path, nullptr);
        showLibrary(&page);
        page.findChild<QLineEdit*>(QStringLiteral("ddCommandSearch"))->setText(QStringLiteral("no such command"));
        QCOMPARE(overview(&page), QStringLiteral("没有符合当前条件的 DD 命令。"));
        QCOMPARE(column(frameTable(&page), 0), QStringList{"预览"});
        QCOMPARE(column(frameTable(&page), 1), QStringList{"请选择命令"});
        QVERIFY(!sendButton(&page)->isEnabled());
        QVERIFY(!button(&page, QStringLiteral("用配对读命令的上次响应填充写参数"))->isVisibleTo(dialog(&page)));
    }

    // Opening the dialog hangs on itemClicked and not on the change of the current row, so moving
    // through the tree with the keyboard updates the preview without a window popping up.
    void clicksOpenTheDialogOnlyForItems()
    {
        DdDevicePage page(path, nullptr);
        showLibrary(&page);
        page.show();
        QTreeWidget* view = tree(&page);
        QTreeWidgetItem* group = view->topLevelItem(0);
        QVERIFY(group->data(0, DdTreeRole::Kind).toString() == QLatin1String("folder"));
        // Emitting the signal stands in for a mouse click. A folder row has no detail to show, so
        // the dialog stays closed.
        emit view->itemClicked(group, 0);
        QVERIFY(!dialog(&page)->isVisible());
        QTreeWidgetItem* row = findItem(view, QStringLiteral("command"), QStringLiteral("write_layout"));
        // A real click makes the row current before itemClicked arrives; the test keeps that
        // order.
        view->setCurrentItem(row);
        emit view->itemClicked(row, 0);
        QVERIFY(dialog(&page)->isVisible());
        QVERIFY(dialog(&page)->windowTitle().startsWith(QStringLiteral("CMD 129 · ")));
    }

    // The simulated device reports one of two device revisions while the package stays the same: 3
    // fits the revision 03/01 of the commands, 5 does not.
    void theButtonsFollowTheSessionAndTheGate_data()
    {
        QTest::addColumn<int>("deviceRevision");
        QTest::addColumn<bool>("sendEnabled");
        QTest::newRow("matching device") << 3 << true;
        QTest::newRow("other device revision") << 5 << false;
    }

    // Runs with a live simulated session, which the other tests of this class lack, so that the
    // identity gate and the long address come into play.
    void theButtonsFollowTheSessionAndTheGate()
    {
        QFETCH(int, deviceRevision);
        QFETCH(bool, sendEnabled);
        // Declared before the page and therefore destroyed after it, as the page uses session.home
        // to the end of its life.
        Session session;
        QVERIFY(session.start([deviceRevision](HartSimDeviceConfig& device) { device.deviceRevision = quint8(deviceRevision); }));
        QVERIFY(session.connectAndIdentify());
        DdDevicePage page(path, session.home);
        showLibrary(&page);

        QVERIFY(selectCommand(&page, QStringLiteral("write_limits")));
        // The long address of the identified device frames the request.
        QCOMPARE(column(frameTable(&page), 0).size(), 7);
        // The delimiter is 82 and not the 02 of command 0 above: the high bit marks a frame with
        // the long address. The frame is previewed for both device revisions; the gate decides
        // only about sending.
        QCOMPARE(frameTable(&page)->item(1, 1)->text(), QStringLiteral("0X82"));
        QCOMPARE(frameTable(&page)->item(5, 1)->text(), QStringLiteral("00 00 00 00 03"));
        QCOMPARE(sendButton(&page)->isEnabled(), sendEnabled);
        QString gateError;
        // The button must agree with the gate that execution itself asks, and for a refused device
        // its tooltip must be the gate's own message.
        QCOMPARE(page.validateIdentityForExecution(QStringLiteral("03/01"), &gateError), sendEnabled);
        QCOMPARE(sendButton(&page)->toolTip(),
                 sendEnabled ? QStringLiteral("使用通用设备页的共享会话发送此命令") : gateError);
        auto* limit = named<QLineEdit>(&page, QStringLiteral("请求字段 loop_limit"));
        limit->setText(QStringLiteral("12.5"));
        QCOMPARE(frameTable(&page)->item(5, 1)->text(), QStringLiteral("41 48 00 00 03"));
        limit->setText(QStringLiteral("abc"));
        QVERIFY(!sendButton(&page)->isEnabled());
        // The encoder's message is expected only where the gate lets the device pass; with the
        // other revision there are two reasons for the disabled button, and the test does not fix
        // which is shown.
        if (sendEnabled)
            QCOMPARE(sendButton(&page)->toolTip(), frameTable(&page)->item(0, 1)->text());

        // A write without a paired read, and one whose paired read has not answered yet.
        QAbstractButton* fill = button(&page, QStringLiteral("用配对读命令的上次响应填充写参数"));
        // For a write the fill button is visible but disabled until it can work, and its tooltip
        // tells two cases apart: no read command matches the fields, or the matching read has not
        // been answered yet.
        QVERIFY(fill->isVisibleTo(dialog(&page)));
        QVERIFY(!fill->isEnabled());
        QCOMPARE(fill->toolTip(), QStringLiteral("当前命令没有字段匹配的配对读命令"));
        QVERIFY(selectCommand(&page, QStringLiteral("write_range_values")));
        QVERIFY(fill->isVisibleTo(dialog(&page)));
        QVERIFY(!fill->isEnabled());
        QCOMPARE(fill->toolTip(), QStringLiteral("请先发送配对读命令 CMD 15"));
        QVERIFY(overview(&page).contains(QStringLiteral("\n配对读命令：CMD 15（先发送该读命令后再填充）\n")));

        // A command that is only for browsing names its status.
        QVERIFY(selectCommand(&page, QStringLiteral("vendor_token")));
        // Takes the third line of the overview and drops its label of three characters, so button
        // and overview have to give the same status text.
        QCOMPARE(sendButton(&page)->toolTip(), overview(&page).section(QLatin1Char('\n'), 2, 2).mid(3));
    }

    // Each METHOD body is checked once while the page is open: the METHOD cards of the menu form
    // (drawn on every selection of the menu and on every opening of the dialog), the METHOD
    // preview and the run check all show that one verdict.
    void methodBodiesAreCheckedOncePerPage()
    {
        const QString methods = writePackage(directory, ddWorkspaceLongMethodsPackage(3, 200), QStringLiteral("Methods"));
        QVERIFY(!methods.isEmpty());
        DdDevicePage page(methods, nullptr);
        QVERIFY(page.isLoaded());
        QHash<QString, int> checks;
        const QString refusal = QStringLiteral("尚未支持语句：step_1");
        // Replaces the page's checker with one that counts its calls and refuses the body that
        // assigns step_1. It has to be in place before method_menu is selected, since a verdict
        // reached earlier would be kept and not counted.
        DdDevicePageTestAccess::methodValidations(page) = DdMethodValidations([&](const QString& body) {
            checks[body.section(QLatin1Char(' '), 0, 0)] += 1;  // the first local names the METHOD
            return body.contains(QStringLiteral("step_1 =")) ? refusal : QString();
        });
        const auto selectMenu = [&page](const QString& name) {
            return page.selectTreeObject(QStringLiteral("menu"), DdTreeRole::MenuName, name);
        };

        QVERIFY(selectMenu(QStringLiteral("method_menu")));
        // Drawing the cards of the menu checks each of the three METHODs. The same number at the
        // end of the test shows that no later step brought a new body to the checker.
        QCOMPARE(checks.size(), 3);
        page.showCommandDetailDialog();
        QVERIFY(selectMenu(QStringLiteral("root_menu")));
        QVERIFY(selectMenu(QStringLiteral("method_menu")));
        // The run button on the card of long_method_1 (without a session the others ask for one).
        auto* form = page.findChild<DdMenuFormWidget*>();
        // Finds the card by the end of its caption, then takes its button. Cards that are hidden
        // in the form are passed over, as they can belong to an earlier drawing of the menu.
        QAbstractButton* refusedRun = nullptr;
        for (auto* methodCard : form->findChildren<FluentQt::SimpleCardWidget*>()) {
            for (auto* caption : methodCard->findChildren<FluentQt::CaptionLabel*>()) {
                if (methodCard->isVisibleTo(form) && caption->text().endsWith(QStringLiteral(" · long_method_1")))
                    refusedRun = methodCard->findChild<QAbstractButton*>();
            }
        }
        QVERIFY(refusedRun);
        QVERIFY(!refusedRun->isEnabled());
        QCOMPARE(refusedRun->toolTip(), QStringLiteral("安全校验未通过，仅可查看：%1").arg(refusal));

        QVERIFY(page.selectTreeObject(QStringLiteral("method"), DdTreeRole::MethodName, QStringLiteral("long_method_1")));
        QVERIFY(overview(&page).contains(QStringLiteral("安全校验：未通过，仅可查看，禁止发送（%1）。").arg(refusal)));
        // Both runs are made without a session, yet this one is refused for its body and
        // long_method_0 below for the missing session. That fixes the order: the verdict on the
        // body comes before the question of the session.
        page.runSelectedMethod();
        QVERIFY(SessionPageDriver::logLines(&page).last().endsWith(
            QStringLiteral("METHOD 安全校验未通过，已禁止真实发送：%1").arg(refusal)));
        QVERIFY(page.selectTreeObject(QStringLiteral("method"), DdTreeRole::MethodName, QStringLiteral("long_method_0")));
        QVERIFY(overview(&page).contains(QStringLiteral("安全校验：通过")));
        page.runSelectedMethod();
        QVERIFY(SessionPageDriver::logLines(&page).last().endsWith(
            QStringLiteral("该方法会发送 HART 命令，请先建立共享会话。")));

        QCOMPARE(checks.size(), 3);
        // The number of keys alone would not show a repeated check of the same body, so each count
        // is compared as well.
        for (auto check = checks.cbegin(); check != checks.cend(); ++check)
            QVERIFY2(check.value() == 1, qPrintable(QStringLiteral("%1 checked %2 times").arg(check.key()).arg(check.value())));
    }

    // METHOD cards of bodies too large for the page's share of checking are drawn unchecked; the
    // request to run one checks it (and refuses it), and the next drawing shows that verdict.
    void largeMethodsAreCheckedWhenRun()
    {
        // One body alone exceeds the number of characters a form page may check by 4096, so not
        // even the first card gets a verdict while the menu is drawn.
        const int bodyBytes = int(DdMenuFormWidget::kValidatedCharactersPerPage) + 4096;
        const QString methods =
            writePackage(directory, ddWorkspaceLongMethodsPackage(3, bodyBytes), QStringLiteral("LargeMethods"));
        QVERIFY(!methods.isEmpty());
        DdDevicePage page(methods, nullptr);
        QVERIFY(page.isLoaded());
        QHash<QString, int> checks;
        const QString refusal = QStringLiteral("尚未支持语句：step_1");
        DdDevicePageTestAccess::methodValidations(page) = DdMethodValidations([&](const QString& body) {
            // The first "step_" and the character after it make the key, for example "step_1". Six
            // characters are enough as long as the METHODs are numbered with one digit.
            checks[body.mid(body.indexOf(QStringLiteral("step_")), 6)] += 1;  // "step_N" names the METHOD
            return body.contains(QStringLiteral("step_1 =")) ? refusal : QString();
        });
        const auto selectMenu = [&page](const QString& name) {
            return page.selectTreeObject(QStringLiteral("menu"), DdTreeRole::MenuName, name);
        };
        auto* form = page.findChild<DdMenuFormWidget*>();
        const auto captionOf = [form](const QString& name) {
            for (auto* methodCard : form->findChildren<FluentQt::SimpleCardWidget*>()) {
                for (auto* caption : methodCard->findChildren<FluentQt::CaptionLabel*>()) {
                    // Compares with contains and not with the end of the text, because an
                    // unchecked card has a further note after the METHOD name.
                    if (methodCard->isVisibleTo(form) && caption->text().contains(QStringLiteral(" · %1").arg(name)))
                        return caption;
                }
            }
            // The cast gives this return the same type as the one in the loop; a bare nullptr
            // would leave the lambda with two different return types.
            return static_cast<FluentQt::CaptionLabel*>(nullptr);
        };

        QVERIFY(selectMenu(QStringLiteral("method_menu")));
        QVERIFY(checks.isEmpty());
        QVERIFY(captionOf(QStringLiteral("long_method_1")));
        QCOMPARE(captionOf(QStringLiteral("long_method_1"))->text(),
                 QStringLiteral("关联 CMD/事务 1 · long_method_1 · 尚未安全校验"));

        // Stands in for the run button on the card. The request triggers the check that the
        // drawing left out, and only for the METHOD asked for, as the single key in `checks`
        // shows.
        emit form->methodRequested(QStringLiteral("long_method_1"));
        QVERIFY(SessionPageDriver::logLines(&page).last().endsWith(
            QStringLiteral("METHOD 安全校验未通过，已禁止真实发送：%1").arg(refusal)));
        QCOMPARE(checks, (QHash<QString, int>{{QStringLiteral("step_1"), 1}}));

        QVERIFY(selectMenu(QStringLiteral("root_menu")));
        QVERIFY(selectMenu(QStringLiteral("method_menu")));
        // The note about the missing check is gone once the menu is drawn again: the form uses the
        // verdict from the run request and does not check the body itself, so the count stays at
        // 1.
        QCOMPARE(captionOf(QStringLiteral("long_method_1"))->text(), QStringLiteral("关联 CMD/事务 1 · long_method_1"));
        auto* refusedRun = captionOf(QStringLiteral("long_method_1"))->parentWidget()->findChild<QAbstractButton*>();
        QVERIFY(refusedRun);
        QVERIFY(!refusedRun->isEnabled());
        QCOMPARE(refusedRun->toolTip(), QStringLiteral("安全校验未通过，仅可查看：%1").arg(refusal));
        QCOMPARE(checks, (QHash<QString, int>{{QStringLiteral("step_1"), 1}}));
    }

    // Drives the page through the signals of the menu form, as its cards do, and checks that each
    // request ends in the right selection, preview and path.
    void collectionAndEditDisplayPreviews()
    {
        QTemporaryDir menuDirectory;
        const QString menuPath = writePackage(menuDirectory, ddWorkspaceMenuPackage());
        DdDevicePage page(menuPath, nullptr);
        DdMenuFormWidget* form = page.findChild<DdMenuFormWidget*>();

        // The menu form asks for an "array": the collection of that name is selected.
        emit form->objectRequested(QStringLiteral("array"), QStringLiteral("RANGE"));
        // The request said "RANGE" and the collection is named "range": the lookup ignores case
        // and the selection keeps the spelling of the DD.
        QCOMPARE(page.selectedCollection().name, QStringLiteral("range"));
        QStringList lines = overview(&page).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(0).startsWith(QStringLiteral("集合：")));
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("DD 原文：range · kind=")), qPrintable(lines.at(1)));
        QCOMPARE(lines.at(2), QStringLiteral("相关变量：range_upper, range_lower"));
        QCOMPARE(column(frameTable(&page), 1), QStringList{"展开集合查看相关变量"});
        QVERIFY(!sendButton(&page)->isEnabled());

        emit form->objectRequested(QStringLiteral("edit-display"), QStringLiteral("range_display"));
        QCOMPARE(page.selectedEditDisplay().name, QStringLiteral("range_display"));
        lines = overview(&page).split(QLatin1Char('\n'));
        QCOMPARE(lines.at(1), QStringLiteral("DD 原文：range_display"));
        QCOMPARE(lines.at(2), QStringLiteral("关联方法：range_display_check"));
        QCOMPARE(lines.at(4), QStringLiteral("集合：range"));
        QCOMPARE(lines.last(), QStringLiteral("说明：edit-display 成员来自 .fm8 的 04 引用；可展开运行关联方法。"));
        QCOMPARE(column(frameTable(&page), 1), QStringList{"展开后运行关联方法"});

        // A submenu by name, then back up through the breadcrumb's back button.
        emit form->menuRequested(QStringLiteral("loop_a"));
        QCOMPARE(page.selectedMenu().name, QStringLiteral("loop_a"));
        auto* breadcrumb = page.findChild<FluentQt::BreadcrumbBar*>();
        QStringList keys;
        for (const FluentQt::BreadcrumbItem& item : breadcrumb->items())
            keys.append(item.routeKey);
        QCOMPARE(keys, (QStringList{"root_menu", "setup_menu", "loop_a"}));
        QVERIFY(button(&page, QStringLiteral("返回上级菜单"))->isEnabled());
        button(&page, QStringLiteral("返回上级菜单"))->click();
        QCOMPARE(page.selectedMenu().name, QStringLiteral("setup_menu"));
        emit breadcrumb->itemClicked(QStringLiteral("root_menu"), 0);
        QCOMPARE(page.selectedMenu().name, QStringLiteral("root_menu"));

        // A command of the menu opens in the dialog; an unknown one changes nothing.
        const QString readPv = findItem(tree(&page), QStringLiteral("command"), QStringLiteral("read_pv"))
                                   ->data(0, DdTreeRole::CommandId).toString();
        emit form->commandRequested(QStringLiteral("no such command"));
        // The dialog is still closed, so none of the requests for objects and menus above opened
        // it; a request for a known command does.
        QVERIFY(!dialog(&page)->isVisible());
        emit form->commandRequested(readPv);
        QCOMPARE(page.selectedCommand()->id, readPv);
        QVERIFY(dialog(&page)->isVisible());

        // The second argument marks an error, which is logged in red. An ordinary message has no
        // colour of its own, for which logColour gives an empty string.
        emit form->messageRequested(QStringLiteral("菜单写入失败"), true);
        QCOMPARE(logColour(&page, QStringLiteral("菜单写入失败")), QStringLiteral("#c42b1c"));
        emit form->messageRequested(QStringLiteral("菜单提示"), false);
        QCOMPARE(logColour(&page, QStringLiteral("菜单提示")), QString());
    }

    // A read command of n reply variables: the structure table shows the
    // first rows of a side and one row that counts the rest; the overview lists the first value
    // lines and counts the rest the same way.
    void aWideCommandListsItsFirstFieldsAndCountsTheRest_data()
    {
        // 150 fields stay below the limit of 200 table rows and 1000 exceed it. With an
        // enumeration at every fourth field the 1000 also exceed the 100 value lines of the
        // overview, and the 150 do not.
        QTest::addColumn<int>("fields");
        QTest::newRow("within the bound") << 150;
        QTest::newRow("above the bound") << 1000;
    }

    void aWideCommandListsItsFirstFieldsAndCountsTheRest()
    {
        QFETCH(int, fields);
        // The test states both limits itself instead of reading them from the page, so a change of
        // either in the page has to be made here as well.
        constexpr int kRows = 200;
        constexpr int kValueLines = 100;
        QTemporaryDir local;
        DdDevicePage page(writePackage(local, ddWorkspaceWideCommandPackage(fields)), nullptr);
        showLibrary(&page);
        QVERIFY(selectCommand(&page, QStringLiteral("read_wide_block")));
        const HartCommandDefinition* read = page.selectedCommand();
        QVERIFY(read);
        QCOMPARE(read->requestFields.size(), 0);
        const int replyFields = int(read->responseFields.size());
        QCOMPARE(replyFields, fields);

        QTableWidget* table = payloadTable(&page);
        if (replyFields <= kRows) {
            QCOMPARE(table->rowCount(), replyFields);
        } else {
            // For 1000 fields the table has 201 rows: rows 0 to 199 show the first 200 fields in
            // order, and row 200 counts the other 800.
            QCOMPARE(table->rowCount(), kRows + 1);
            QCOMPARE(table->item(kRows - 1, 2)->toolTip().section(QLatin1Char('\n'), 1),
                     QStringLiteral("DD: %1").arg(read->responseFields.at(kRows - 1).name));
            QCOMPARE(table->item(kRows, 0)->text(), QStringLiteral("响应"));
            QCOMPARE(table->item(kRows, 2)->text(), QStringLiteral("……另有 %1 项未列出").arg(replyFields - kRows));
        }

        // Counts the fields that have enumeration options or bit fields, for these are the ones
        // with value lines in the overview.
        int meaningful = 0;
        for (const HartCommandField& field : read->responseFields)
            meaningful += field.enumOptions.isEmpty() && field.bitFields.isEmpty() ? 0 : 1;
        // Every fourth variable is an enumeration: more than the overview lists only for the wider.
        QVERIFY2(meaningful > 0 && (meaningful > kValueLines) == (fields > 500), qPrintable(QString::number(meaningful)));
        const QStringList lines = overview(&page).split(QLatin1Char('\n'));
        QCOMPARE(int(lines.filter(QRegularExpression(QStringLiteral("^• "))).size()), qMin(meaningful, kValueLines));
        const QString more = QStringLiteral("……另有 %1 项未列出").arg(meaningful - kValueLines);
        // The closing line must appear exactly when there is something left to count. Below the
        // limit `more` would hold a negative number, a text the overview cannot end with, so both
        // sides are false.
        QCOMPARE(lines.last() == more, meaningful > kValueLines);
    }

    // A menu of 600 variables carried by the write commands of 10 records of 60 request fields
    // each: showing it indexes each record's fields once, whatever the number of variables, and a
    // later showing of the menu (the detail dialog, or after another menu) indexes none again; every variable still finds
    // its write command. A completed frame that leaves the value caches as they were (no device
    // bound) leaves the form as it is.
    void aMenuIndexesEachWriteRecordOnce()
    {
        QTemporaryDir local;
        DdDevicePage page(writePackage(local, ddWorkspaceLargeMenuPackage(600, 60)), nullptr);
        auto* form = page.findChild<DdMenuFormWidget*>();
        QVERIFY(page.selectTreeObject(QStringLiteral("menu"), DdTreeRole::MenuName, QStringLiteral("large_menu")));
        QCOMPARE(form->pageCount(), 3);
        // Ten records of 60 request fields make 600. An index built anew for each variable would
        // give 600 times as many lookups of 60 fields, and this counter would show it.
        QCOMPARE(form->indexedRequestFields(), 600);
        // Puts command names, field counts and the error into one string, so that a single
        // comparison later shows whether the batch is still the same and still free of new errors.
        const auto writtenFields = [form]() {
            QString error;
            QStringList written;
            for (const DdMenuCommandRequest& request : form->buildWriteBatch(&error))
                written.append(QStringLiteral("%1:%2").arg(request.command.name).arg(request.command.requestFields.size()));
            return written.join(QLatin1Char(' ')) + error;
        };
        const QString written = writtenFields();
        QVERIFY2(written.count(QStringLiteral(":60")) == 10, qPrintable(written));

        // A QPointer turns null when its widget is deleted, which tells a form left alone from one
        // that was drawn again.
        QPointer<QWidget> cardBefore = form->findChild<FluentQt::SimpleCardWidget*>();
        QVERIFY(cardBefore);
        DdDevicePageTestAccess::handleCompletedFrame(page, hartTestResponse(130, QByteArray::fromHex("0000") + QByteArray(40, '\x41')));
        // Runs pending deletes now; a card already condemned by a redraw would otherwise still
        // look alive in the check below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(cardBefore);
        QVERIFY(!cardBefore->isHidden());

        // The dialog shows the menu again: the cards shown before go, the indexes stay.
        page.showCommandDetailDialog();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Here the opposite is expected: opening the dialog draws the menu again, so the old card
        // is gone. The counter and the batch below show that the indexes outlived the cards.
        QVERIFY(!cardBefore);
        QCOMPARE(page.selectedMenu().name, QStringLiteral("large_menu"));
        QCOMPARE(form->indexedRequestFields(), 600);
        QCOMPARE(writtenFields(), written);

        // Another menu and back: the records are not indexed again.
        QVERIFY(page.selectTreeObject(QStringLiteral("menu"), DdTreeRole::MenuName, QStringLiteral("root_menu")));
        QVERIFY(page.selectTreeObject(QStringLiteral("menu"), DdTreeRole::MenuName, QStringLiteral("large_menu")));
        QCOMPARE(form->indexedRequestFields(), 600);
        QCOMPARE(writtenFields(), written);
    }

private:
    // Holds the shared package and the two METHOD packages, and removes them when the test object
    // is destroyed. Pages read from it, so it has to outlive them.
    QTemporaryDir directory;
    // Empty until initTestCase has written the package; the tests only read it.
    QString path;
};

// Creates the application object that widgets need before the test object, then runs the private
// slots in order. The moc file is included after it because a class with Q_OBJECT declared in a
// .cpp has no header of its own for moc's output to include.
QTEST_MAIN(TestDdDevicePageDetail)
#include "test_dd_device_page_detail.moc"
