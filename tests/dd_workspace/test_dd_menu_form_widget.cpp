// The DD menu form: rendering of a menu's items, METHOD cards, the variable cards with their
// choice of commands, editors and buttons, and the batch card with its read and write requests.
// The hooks are test lambdas that record what the form hands them.

#include "dd_menu_form_widget.h"

#include "buttons.h"
#include "cards.h"
#include "dd_bitfield_editor.h"
#include "dd_method_interpreter.h"
#include "dd_test_catalog.h"
#include "dd_ui_text.h"
#include "fluent_icon.h"
#include "hart_command.h"
#include "hart_response_decoding.h"
#include "inputs.h"
#include "labels.h"
#include "tool_tip.h"
#include "widget_lookup.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using ValueTable = QHash<int, QHash<QString, QString>>;

namespace {

// The tests build their catalog entries and menus under this one revision: the ddTest helpers put
// it on variables, commands and METHODs, and menuOf puts it on menus. A new helper should pass it
// on too, so that a menu and the catalog it is shown with belong together.
const QString kRevision = QStringLiteral("05/01");

// Without a type and a size the variable is a one-byte unsigned number, which is why the expected
// payloads in this file can be read as one byte per field. Tests that need decimals or
// enumerations pass their own type, for example "FLOAT" with size 4.
DdObject variable(uint id, const QString& name, const QString& typeName = QStringLiteral("UNSIGNED"), int size = 1)
{
    return ddTestVariable(kRevision, id, name, typeName, size);
}

// The display name of a DD item without labels.
QString displayName(const QString& name)
{
    // The expected titles come from the same naming function as the catalog's labels, with both
    // labels empty, so the tests do not hold a second copy of its wording.
    return DdUiText::localizedName(name, QString(), QString());
}

// The kind is taken over letter for letter. The form tells "menu" from "Menu", and two tests
// depend on that. The items are told apart by name, so the middle member stays 0.
DdMenuItem menuItem(const QString& kind, const QString& name)
{
    return DdMenuItem{kind, 0, name};
}

// The name is more than a caption. A later showMenu with the same name counts as a redraw, which
// keeps the page and the typed values, while another name starts afresh. An empty name makes the
// form empty itself.
DdMenu menuOf(const QString& name, const QList<DdMenuItem>& items)
{
    DdMenu menu;
    menu.name = name;
    menu.revision = kRevision;
    menu.items = items;
    return menu;
}

// Each menu made here is called "test_menu", so a second showing within one test is a redraw of
// the same menu to the form, even when the values or the variables differ.
DdMenu variableMenu(const QStringList& variables)
{
    QList<DdMenuItem> items;
    for (const QString& name : variables)
        items.append(menuItem(QStringLiteral("variable"), name));
    return menuOf(QStringLiteral("test_menu"), items);
}

// A DD package in memory: variables, commands with their records, METHODs and menus; the
// commands are imported as the workspace imports them.
struct Fixture
{
    // The raw material of the catalog. It has to be filled before build(), which derives both the
    // catalog and the command list from it.
    DdTestCatalogContent content;
    // installHooks gives the form a pointer to this member, so the fixture has to outlive the
    // form. The tests get this by declaring the fixture before the FormUnderTest.
    DdCatalog catalog;
    // The lookup hook reads this list whenever the form asks, so a test may still change a
    // definition after build(), as long as it does so before showMenu.
    // readButtonSendsDefaultPayload does this with the default payload.
    QList<HartCommandDefinition> commands;

    void addVariable(const DdObject& object) { content.objects.append(object); }

    // A command object with its record: request and reply items by variable id. `sendable` false
    // leaves the record partly parsed, so the command can only be browsed.
    void addCommand(uint id, const QString& operation, int number, const QList<uint>& request,
                    const QList<uint>& reply, bool sendable = true)
    {
        // The id and the command number are separate: addCommand(300, "read", 3, ...) gives an
        // object "cmd_300" that sends CMD 3. The tests compare the number, while the signals and
        // the send log are checked by the definition's own id.
        DdObject object = ddTestCommand(kRevision, id, QStringLiteral("cmd_%1").arg(id), operation, number);
        // Only the status text changes. The command record is still added below, so the definition
        // keeps its request and reply fields and remains a candidate for the variable card;
        // choosesWriteCommand checks this for CMD 44.
        if (!sendable)
            object.details->templateStatus = QStringLiteral("fm8 partial");
        content.objects.append(object);
        // The record is tied to its object by the shared id. Request and reply list variable ids,
        // and the tests add a variable for the ids they list, because commandsFor later finds the
        // fields by name.
        content.commandTemplates.append(ddTestCommandRecord(kRevision, id, number, request, reply));
    }

    // Call this once everything has been added and before the form is shown. It assigns the
    // command list anew, so changes made to `commands` by hand have to come after it.
    void build()
    {
        catalog = ddTestCatalog(content);
        commands = HartCommandRepository::commandsFromCatalog(catalog);
    }

    // Returns a copy of the first definition with this number, or a default one if there is none.
    // Callers go on to index its request fields, so they have to ask for a number they added
    // themselves.
    HartCommandDefinition command(int number) const
    {
        for (const HartCommandDefinition& definition : commands) {
            if (definition.commandNumber == number)
                return definition;
        }
        return HartCommandDefinition();
    }

    // The commands whose request or response names the variable, in catalog order.
    QList<HartCommandDefinition> commandsFor(const QString& name) const
    {
        QList<HartCommandDefinition> found;
        for (const HartCommandDefinition& definition : commands) {
            // Request and response fields are searched together, so a write command that merely
            // answers with the variable is found as well; the form has to check the request
            // itself. Letter case is ignored here, unlike in the value table. The flag makes a
            // command that names the variable in both lists appear once.
            bool carries = false;
            for (const HartCommandField& field : definition.requestFields + definition.responseFields)
                carries = carries || field.name.compare(name, Qt::CaseInsensitive) == 0;
            if (carries)
                found.append(definition);
        }
        return found;
    }
};

// What the form handed to its hooks.
struct HookLog
{
    // Filled by the buttons of the single variable cards. The batch buttons go to `batches`, so a
    // test can tell which way a command left the form.
    QList<std::pair<HartCommandDefinition, QByteArray>> sends;
    // One entry per press of a batch button: the requests in sending order, and the write flag,
    // which is false for a read and true for a write.
    QList<std::pair<QList<DdMenuCommandRequest>, bool>> batches;
};

// The hooks keep the two pointers, so the fixture and the log have to live as long as the form may
// call them. Calling this again on the same form replaces the catalog and the hooks;
// choosesWriteCommand uses that to move a form to a second fixture.
void installHooks(DdMenuFormWidget* form, const Fixture* fixture, HookLog* log)
{
    form->setCatalog(&fixture->catalog);
    form->setVariableCommandLookup([fixture](const QString& name) { return fixture->commandsFor(name); });
    form->setSendHandler([log](const HartCommandDefinition& command, const QByteArray& payload) {
        log->sends.append({command, payload});
        return true;
    });
    form->setBatchSendHandler([log](const QList<DdMenuCommandRequest>& requests, bool write) {
        log->batches.append({requests, write});
    });
}

// A form inside a dialog that is never shown (as in the workspace's detail dialog), with the
// fixture's catalog, a lookup over its commands, and hooks that record what they are handed.
struct FormUnderTest
{
    // The constructor body runs after all members exist, so the address of `log` can be handed out
    // although it is declared after the form. The fixture is kept by address: pass a named one,
    // not a temporary.
    explicit FormUnderTest(const Fixture& fixture) { installHooks(&form, &fixture, &log); }

    // The dialog is declared before its child form. Members are destroyed in reverse order, so the
    // form goes first and takes itself off the dialog's list of children. The other way round, the
    // dialog would delete a form that is a member and not on the heap.
    QWidget dialog;
    DdMenuFormWidget form{&dialog};
    HookLog log;
};

// The form hides its old widgets and leaves their deletion to the event loop, which does not run
// between two statements of a test. Until this is called, the old cards are still children of the
// form, and searches such as variableCard may return one of them instead of its successor.
void flushDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The widgets of the form's column in order; a stretch shows as null.
QList<QWidget*> columnWidgets(const DdMenuFormWidget& form)
{
    QList<QWidget*> widgets;
    // This walks the layout and not the children, so old widgets that only wait for their deletion
    // do not show up, and the indexes match what the user sees from top to bottom.
    QLayout* layout = form.layout();
    for (int i = 0; i < layout->count(); ++i)
        widgets.append(layout->itemAt(i)->widget());
    return widgets;
}

// Naming a kit class as Button checks the class along with the text:
// findButton<FluentQt::PrimaryPushButton>(card, text) gives null when the text sits on a button of
// another class. Tests also use the null result to show that a button is absent.
template <typename Button = QPushButton>
Button* findButton(const QWidget* root, const QString& text)
{
    return findChildWithText<Button>(root, text);
}

// Collects the labels at any depth, hidden ones included. Besides valueLineText, it serves the
// failure messages, which print what the card did show when an expected label is not there.
QStringList labelTexts(const QWidget* root)
{
    QStringList texts;
    const QList<QLabel*> labels = root->findChildren<QLabel*>();
    for (const QLabel* label : labels)
        texts.append(label->text());
    return texts;
}

QLabel* findLabel(const QWidget* root, const QString& text)
{
    return findChildWithText<QLabel>(root, text);
}

// The card of a variable: the card that shows its raw name.
QWidget* variableCard(const DdMenuFormWidget& form, const QString& name)
{
    const QList<FluentQt::SimpleCardWidget*> cards = form.findChildren<FluentQt::SimpleCardWidget*>();
    for (FluentQt::SimpleCardWidget* card : cards) {
        // The text alone would not do, since a title or a caption may read the same as the raw
        // name; the tool tip marks the label meant. The first match wins, so flush deferred
        // deletes after a redraw before calling this. Null means the variable has no card on the
        // page shown.
        const QLabel* raw = findLabel(card, name);
        if (raw && raw->toolTip() == QStringLiteral("DD 原始变量名"))
            return card;
    }
    return nullptr;
}

// The label right of the names: "尚未读取" or "当前：...".
QString valueLineText(const QWidget* card)
{
    for (const QString& text : labelTexts(card)) {
        if (text == QStringLiteral("尚未读取") || text.startsWith(QStringLiteral("当前：")))
            return text;
    }
    // A card without a value line gives this text instead of an empty one, so a failed comparison
    // shows at once that the line was absent.
    return QStringLiteral("<none>");
}

// A label that wraps and asks for the height its text needs at the width it gets, with the
// horizontal policy given.
bool wrapsToItsWidth(const QLabel* label, QSizePolicy::Policy horizontal)
{
    // A null label gives false, so the result of a lookup can be passed in directly. The
    // height-for-width flag is what makes a layout ask the label for its height at a given width;
    // without it a wrapped text could be cut off.
    return label && label->wordWrap() && label->sizePolicy().hasHeightForWidth()
           && label->sizePolicy().horizontalPolicy() == horizontal
           && label->sizePolicy().verticalPolicy() == QSizePolicy::Preferred;
}

bool hasKitToolTip(const QWidget* widget)
{
    // Exactly one filter is required, so the check fails for a widget without the kit's tool tip
    // and also for one on which it was installed twice.
    const QList<FluentQt::ToolTipFilter*> filters = widget->findChildren<FluentQt::ToolTipFilter*>();
    return filters.size() == 1 && filters.first()->showDelay() == 300
           && filters.first()->position() == FluentQt::ToolTipPosition::Bottom;
}

// The order and any repeats are kept, so a comparison with {3, 9, 48} checks the sending order and
// that no command goes out twice.
QList<int> requestNumbers(const QList<DdMenuCommandRequest>& requests)
{
    QList<int> numbers;
    for (const DdMenuCommandRequest& request : requests)
        numbers.append(request.command.commandNumber);
    return numbers;
}

// fromHex skips characters that are not hexadecimal digits, so blanks may separate the bytes: "01
// 11 03 04" gives four bytes.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

} // namespace

// Qt Test runs the private slots one by one. A slot whose name ends in _data fills the rows for
// the slot of the same name, which then runs once per row. Each test creates its objects locally,
// so no state passes from one to the next. A new test needs its declaration here, or it is not
// run.
class TestDdMenuFormWidget : public QObject
{
    Q_OBJECT

private slots:
    // The form.
    void rendersItemsInMenuOrderUnderTheBatchCard();
    void menuWithoutRenderableItems_data();
    void menuWithoutRenderableItems();
    void staysEmptyWithoutCatalogOrName();
    void buttonsAskTheOwner();
    void methodCard_data();
    void methodCard();
    void methodCardsOfAPageCheckABoundedShare();
    void inputValueOfEditors();
    void showingAgainRebuildsAndClearingEmpties();
    void typedValuesOutliveARedrawOfTheSameMenu();

    // Menus longer than a page.
    void menuOfOnePageShowsWhole();
    void longMenuShowsOnePageAtATime();
    void pageTurnedFromBelowStartsAtItsTop();
    void batchesAndTypedValuesCoverEveryPage();

    // The variable card.
    void choosesReadCommand_data();
    void choosesReadCommand();
    void choosesWriteCommand();
    void writeCommandMustCarryTheVariable();
    void valueLine_data();
    void valueLine();
    void wrappedLabelsFollowTheirTextAndFont();
    void nameLabelToolTip_data();
    void nameLabelToolTip();
    void lineEditor_data();
    void lineEditor();
    void enumeratedEditor_data();
    void enumeratedEditor();
    void bitFieldLineAndEditor();
    void bitFieldsFromDdDataNeverBreakTheCard();
    void writeButtons();
    void directWriteEncodesTheEditor();
    void readButtonSendsDefaultPayload();
    void withoutLookupTheCardOnlyNamesTheVariable();

    // The batch card.
    void batchButtons_data();
    void batchButtons();
    void readBatchInCommandOrder();
    void writeBatchFillsFromEditorsAndStoredValues();
    void writeBatchPrefersLowestCommandForStoredValues();
    void writeBatchErrors_data();
    void writeBatchErrors();
    void writeBatchOfUnsendableCommandsOnly();
    void writeBatchInCommandOrder();
};

// ---------------------------------------------------------------------------------------------
// The form
// ---------------------------------------------------------------------------------------------

void TestDdMenuFormWidget::rendersItemsInMenuOrderUnderTheBatchCard()
{
    Fixture fixture;
    fixture.addVariable(variable(16400, "pv_value"));
    DdMenu submenu = menuOf("sensor_menu", {});
    // The label belongs to the menu in the catalog, not to the item that links to it, so the
    // button text below shows that the form looked up the linked menu.
    submenu.labelEn = "Sensor";
    fixture.content.menus.append(submenu);
    DdMethod method = ddTestMethod(kRevision, "zero_trim", {});
    method.body = "DELAY(0);";
    fixture.content.methods.append(method);
    fixture.build();

    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    // Eight items go in. "Menu" with a capital letter and "image" are kinds the form does not
    // render, and they sit between the others to show that skipping them leaves the order of the
    // rest as it was.
    form.showMenu(menuOf("root_menu", {menuItem("menu", "sensor_menu"), menuItem("Menu", "sensor_menu"),
                                       menuItem("variable", "pv_value"), menuItem("image", "logo"),
                                       menuItem("method", "zero_trim"), menuItem("collection", "coll_a"),
                                       menuItem("array", "arr_b"), menuItem("edit-display", "ed_c")}),
                  {}, true);

    // isHidden is asked rather than isVisible, because the dialog around the form is never shown
    // and isVisible would therefore be false in any case.
    QVERIFY(!form.isHidden());
    const QList<QWidget*> widgets = columnWidgets(form);
    // Six of the eight items are rendered; with the batch card above them and the stretch below,
    // that makes eight entries.
    QCOMPARE(widgets.size(), 8);
    QVERIFY(findButton(widgets.at(0), "一键读取"));
    auto* submenuButton = qobject_cast<FluentQt::PushButton*>(widgets.at(1));
    QVERIFY(submenuButton);
    QCOMPARE(submenuButton->text(), QStringLiteral("进入 %1").arg(DdUiText::localizedName("sensor_menu", "Sensor", "")));
    QCOMPARE(submenuButton->icon().name(), FluentQt::iconName(FluentQt::FluentIcon::Folder));
    QCOMPARE(submenuButton->minimumHeight(), 38);
    QCOMPARE(submenuButton->toolTip(), QStringLiteral("DD 子菜单：sensor_menu"));
    QVERIFY(hasKitToolTip(submenuButton));
    QCOMPARE(widgets.at(2), variableCard(form, "pv_value"));
    QVERIFY(findButton(widgets.at(3), "运行方法"));
    QCOMPARE(qobject_cast<QPushButton*>(widgets.at(4))->text(), QStringLiteral("打开 %1").arg(displayName("coll_a")));
    QCOMPARE(qobject_cast<QPushButton*>(widgets.at(5))->text(), QStringLiteral("打开 %1").arg(displayName("arr_b")));
    QCOMPARE(qobject_cast<QPushButton*>(widgets.at(6))->text(), QStringLiteral("打开 %1").arg(displayName("ed_c")));
    QVERIFY(qobject_cast<QPushButton*>(widgets.at(6))->toolTip().isEmpty());
    QCOMPARE(widgets.at(7), nullptr);  // the closing stretch
    QVERIFY(!findLabel(&form, "该菜单没有可渲染的控件。"));
}

void TestDdMenuFormWidget::menuWithoutRenderableItems_data()
{
    QTest::addColumn<QList<DdMenuItem>>("items");
    QTest::newRow("no items") << QList<DdMenuItem>{};
    // None of these may yield a control. "Menu" and "VARIABLE" differ from rendered kinds in
    // letter case only, so this row would fail if the kinds were compared without regard to case.
    QTest::newRow("other kinds and other letter case")
        << QList<DdMenuItem>{menuItem("image", "logo"), menuItem("Menu", "sub"), menuItem("VARIABLE", "pv"),
                             menuItem("grid", "g")};
}

void TestDdMenuFormWidget::menuWithoutRenderableItems()
{
    QFETCH(QList<DdMenuItem>, items);
    Fixture fixture;
    fixture.build();
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    form.showMenu(menuOf("empty_menu", items), {}, true);

    const QList<QWidget*> widgets = columnWidgets(form);
    // The batch card, the caption and the stretch. The batch card is there even when the menu has
    // nothing to render, and the caption takes the place of the items.
    QCOMPARE(widgets.size(), 3);
    QVERIFY(findButton(widgets.at(0), "一键写入"));
    auto* caption = qobject_cast<FluentQt::CaptionLabel*>(widgets.at(1));
    QVERIFY(caption);
    QCOMPARE(caption->text(), QStringLiteral("该菜单没有可渲染的控件。"));
    QCOMPARE(widgets.at(2), nullptr);
}

void TestDdMenuFormWidget::staysEmptyWithoutCatalogOrName()
{
    Fixture fixture;
    fixture.build();
    const DdMenu menu = variableMenu({"pv_value"});

    // A new form starts hidden, and without a catalog showMenu leaves it that way with nothing in
    // its layout.
    DdMenuFormWidget withoutCatalog;
    QVERIFY(withoutCatalog.isHidden());
    withoutCatalog.showMenu(menu, {}, true);
    QVERIFY(withoutCatalog.isHidden());
    QCOMPARE(withoutCatalog.layout()->count(), 0);

    FormUnderTest shown(fixture);
    DdMenuFormWidget& withoutName = shown.form;
    // The named menu is shown first so that the unnamed one has something to remove. The variable
    // is not in the catalog, and the form appears all the same.
    withoutName.showMenu(menu, {}, true);
    QVERIFY(!withoutName.isHidden());
    withoutName.showMenu(menuOf(QString(), menu.items), {}, true);
    QVERIFY(withoutName.isHidden());
    QCOMPARE(withoutName.layout()->count(), 0);
}

void TestDdMenuFormWidget::buttonsAskTheOwner()
{
    Fixture fixture;
    fixture.content.methods.append(ddTestMethod(kRevision, "local_calc", {}));
    // The METHOD needs a body that validates and sends no command, because the menu is shown
    // without a session. Otherwise its run button would be disabled, and click() on a disabled
    // button does nothing.
    fixture.content.methods.last().body = "DELAY(0);";
    fixture.build();
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    form.showMenu(menuOf("root_menu", {menuItem("menu", "sub_menu"), menuItem("method", "local_calc"),
                                       menuItem("collection", "coll_a"), menuItem("array", "arr_b"),
                                       menuItem("edit-display", "ed_c")}),
                  {}, false);

    // The spies have to exist before the clicks, since a spy records only what is emitted after it
    // was made.
    QSignalSpy menus(&form, &DdMenuFormWidget::menuRequested);
    QSignalSpy objects(&form, &DdMenuFormWidget::objectRequested);
    QSignalSpy methods(&form, &DdMenuFormWidget::methodRequested);
    findButton(&form, "进入 " + displayName("sub_menu"))->click();
    findButton(&form, "运行方法")->click();
    for (const char* name : {"coll_a", "arr_b", "ed_c"})
        findButton(&form, "打开 " + displayName(name))->click();

    QCOMPARE(menus.size(), 1);
    QCOMPARE(menus.first().first().toString(), QStringLiteral("sub_menu"));
    QCOMPARE(methods.size(), 1);
    QCOMPARE(methods.first().first().toString(), QStringLiteral("local_calc"));
    QCOMPARE(objects.size(), 3);
    // The signal carries the item's kind first and its name second, so the owner can tell a
    // collection from an array of the same name.
    QCOMPARE(objects.at(0), (QList<QVariant>{"collection", "coll_a"}));
    QCOMPARE(objects.at(1), (QList<QVariant>{"array", "arr_b"}));
    QCOMPARE(objects.at(2), (QList<QVariant>{"edit-display", "ed_c"}));
}

void TestDdMenuFormWidget::methodCard_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QList<int>>("commandNumbers");
    QTest::addColumn<QList<QPoint>>("transactions");  // (command, transaction)
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("sessionActive");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("caption");

    const QString ordered = QStringLiteral("按 DD METHOD 顺序执行");
    const QString needsSession = QStringLiteral("该方法会发送命令，请先建立共享会话");
    const QString local = QStringLiteral("本地 METHOD · the_method");
    QTest::newRow("no commands, no session")
        << "DELAY(0);" << QList<int>{} << QList<QPoint>{} << true << false << true << ordered << local;
    // This row and the next differ only in the session. A METHOD that sends commands waits for
    // one, whereas the local METHOD above may run without it.
    QTest::newRow("commands, no session") << "send(3);" << QList<int>{3} << QList<QPoint>{} << true << false << false
                                          << needsSession << "关联 CMD/事务 3 · the_method";
    QTest::newRow("commands with a session") << "send(3);" << QList<int>{3} << QList<QPoint>{} << true << true << true
                                             << ordered << "关联 CMD/事务 3 · the_method";
    // The failed validation decides, even with an active session: the button is disabled and its
    // tool tip names the statement. The caption keeps its usual form.
    QTest::newRow("unsupported statement with a session")
        << "x *= 2;" << QList<int>{} << QList<QPoint>{} << true << true << false
        << "安全校验未通过，仅可查看：尚未支持语句：x *= 2" << local;
    // With `known` false no METHOD is added to the catalog, so the form has a name but no body. It
    // still draws the card, with the raw name as title and the button disabled.
    QTest::newRow("METHOD the catalog does not know")
        << "" << QList<int>{} << QList<QPoint>{} << false << true << false << "安全校验未通过，仅可查看：方法无可用语句"
        << local;
    // Commands that have a transaction call are listed with it, and those without one follow as
    // bare numbers. From the commands 3, 9, 48 and the calls (3, 0) and (9, 1) comes "3[00],
    // 9[01], 48", in which 3 and 9 are not repeated.
    QTest::newRow("transaction calls first")
        << "send(3);" << QList<int>{3, 9, 48} << QList<QPoint>{{3, 0}, {9, 1}} << true << true << true << ordered
        << "关联 CMD/事务 3[00], 9[01], 48 · the_method";
    // The transaction is written with two hexadecimal digits: 5 becomes 05 and 0xAB becomes AB,
    // while the command number 130 stays decimal. Two transactions of one command give two
    // entries.
    QTest::newRow("transaction numbers in upper-case hexadecimal")
        << "send(130);" << QList<int>{130} << QList<QPoint>{{130, 5}, {130, 0xAB}} << true << true << true << ordered
        << "关联 CMD/事务 130[05], 130[AB] · the_method";
}

void TestDdMenuFormWidget::methodCard()
{
    QFETCH(QString, body);
    QFETCH(QList<int>, commandNumbers);
    QFETCH(QList<QPoint>, transactions);
    QFETCH(bool, known);
    QFETCH(bool, sessionActive);
    QFETCH(bool, enabled);
    QFETCH(QString, toolTip);
    QFETCH(QString, caption);

    Fixture fixture;
    if (known) {
        DdMethod method = ddTestMethod(kRevision, "the_method", commandNumbers, "Zero Trim");
        method.body = body;
        for (const QPoint& call : transactions)
            method.transactionCalls.append(DdMethod::TransactionCall{call.x(), call.y()});
        fixture.content.methods.append(method);
    }
    fixture.build();
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    form.showMenu(menuOf("root_menu", {menuItem("method", "the_method")}), {}, sessionActive);

    // Index 0 is the batch card, so the only item of the menu stands at index 1.
    auto* card = qobject_cast<FluentQt::SimpleCardWidget*>(columnWidgets(form).at(1));
    QVERIFY(card);
    QCOMPARE(card->borderRadius(), 7);
    QCOMPARE(card->layout()->contentsMargins(), QMargins(10, 8, 10, 8));
    auto* run = findButton<FluentQt::PushButton>(card, "运行方法");
    QVERIFY(run);
    QCOMPARE(run->icon().name(), FluentQt::iconName(FluentQt::FluentIcon::Play));
    QCOMPARE(run->isEnabled(), enabled);
    QCOMPARE(run->toolTip(), toolTip);
    QVERIFY(hasKitToolTip(run));
    QVERIFY2(findLabel(card, caption), qPrintable(labelTexts(card).join(" / ")));
    // Without a catalog entry there is no label to use, so the title is the one made from the raw
    // name alone.
    QVERIFY(findLabel(card, DdUiText::localizedName("the_method", known ? "Zero Trim" : "", "")));
}

void TestDdMenuFormWidget::methodCardsOfAPageCheckABoundedShare()
{
    // A small METHOD, eight large ones of a quarter of the page's budget each, a small one that
    // does not validate: the large ones past the budget wait, the small ones are checked.
    constexpr qsizetype budget = DdMenuFormWidget::kValidatedCharactersPerPage;
    // The text in front of the filler has 11 characters, so one body is slightly longer than a
    // quarter of the budget and four no longer fit. The filler is a comment, which leaves a single
    // valid statement.
    const QString largeBody = QStringLiteral("DELAY(0);//") + QString(budget / 4, QLatin1Char('c'));
    Fixture fixture;
    QList<DdMenuItem> items;
    // Adds the METHOD to the catalog and a matching item to the menu, so the order of the calls is
    // also the order in which the page comes to check the bodies.
    const auto addMethod = [&](const QString& name, const QString& body) {
        DdMethod method = ddTestMethod(kRevision, name, {});
        method.body = body;
        fixture.content.methods.append(method);
        items.append(menuItem("method", name));
    };
    addMethod("small_first", "DELAY(0);");
    for (int i = 0; i < 8; ++i)
        addMethod(QStringLiteral("large_%1").arg(i), largeBody);
    addMethod("small_last", "x *= 2;");
    // Refused as too long without being read: its verdict costs nothing and is shown at once.
    addMethod("too_long", QString(DdMethodInterpreter::kMaxBodyCharacters + 1, QLatin1Char(';')));
    fixture.build();

    qsizetype checkedCharacters = 0;
    QStringList checkedBodies;
    // The checker counts what it is asked to read and passes on the interpreter's own verdict.
    // Bodies above the interpreter's limit are left out of the count, as they are refused by their
    // length alone. The eight large bodies have the same text, and the counts below show that each
    // METHOD is still checked on its own.
    const DdMethodValidations validations([&](const QString& body) {
        if (body.size() <= DdMethodInterpreter::kMaxBodyCharacters) {
            checkedCharacters += body.size();
            checkedBodies.append(body.left(12));
        }
        return DdMethodInterpreter::validationError(body);
    });
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    // This has to come before showMenu, where the cards ask for their verdicts. The form is given
    // a pointer, and `validations` is declared before `shown`, so it outlives the form.
    form.setMethodValidations(&validations);
    const DdMenu menu = menuOf("method_menu", items);

    const QString unchecked = QStringLiteral("方法正文较大，尚未安全校验：运行前先校验，未通过则不执行");
    const auto cardOf = [&form](const QString& name) -> QWidget* {
        const QList<FluentQt::SimpleCardWidget*> cards = form.findChildren<FluentQt::SimpleCardWidget*>();
        for (FluentQt::SimpleCardWidget* card : cards) {
            // Cards of an earlier showing are hidden but may not be deleted yet. Skipping them
            // makes this search return the card that is on display, whether or not its caption
            // says that the check is still to come.
            if (!card->isHidden()
                && (findLabel(card, QStringLiteral("本地 METHOD · %1").arg(name))
                    || findLabel(card, QStringLiteral("本地 METHOD · %1 · 尚未安全校验").arg(name))))
                return card;
        }
        return nullptr;
    };
    // The checking macros return only from this lambda when they fail. The failure is recorded,
    // but the test goes on with its next step.
    const auto expectChecked = [&](const QString& name, bool checked) {
        QWidget* card = cardOf(name);
        QVERIFY2(card, qPrintable(name));
        auto* run = findButton<FluentQt::PushButton>(card, "运行方法");
        QVERIFY(run);
        // Nothing sends a command: a METHOD not yet checked may be started, and its run checks it.
        QVERIFY(run->isEnabled());
        QCOMPARE(run->toolTip(), checked ? QStringLiteral("按 DD METHOD 顺序执行") : unchecked);
        QCOMPARE(findLabel(card, QStringLiteral("本地 METHOD · %1 · 尚未安全校验").arg(name)) != nullptr, !checked);
    };

    form.showMenu(menu, {}, true);
    // The bound holds for one showing. With B for the budget, the three large bodies take about
    // 3B/4 + 33 characters and the two small ones 16 more; a fourth large one of B/4 + 11 would go
    // past B.
    QVERIFY(checkedCharacters <= budget);
    QCOMPARE(checkedBodies.size(), 5);  // the two small ones and three large ones
    expectChecked("small_first", true);
    for (int i = 0; i < 8; ++i)
        expectChecked(QStringLiteral("large_%1").arg(i), i < 3);
    QWidget* last = cardOf("small_last");
    QVERIFY(last);
    // small_last comes after large bodies that had to wait, and yet it has its verdict: a body
    // that does not fit the rest of the budget does not stop shorter ones behind it.
    auto* refused = findButton<FluentQt::PushButton>(last, "运行方法");
    QVERIFY(!refused->isEnabled());
    QCOMPARE(refused->toolTip(), QStringLiteral("安全校验未通过，仅可查看：尚未支持语句：x *= 2"));
    QWidget* tooLong = cardOf("too_long");
    QVERIFY(tooLong);
    auto* tooLongRun = findButton<FluentQt::PushButton>(tooLong, "运行方法");
    QVERIFY(!tooLongRun->isEnabled());
    QVERIFY2(tooLongRun->toolTip().startsWith(QStringLiteral("安全校验未通过，仅可查看：方法正文过长")),
             qPrintable(tooLongRun->toolTip()));

    // Each showing checks a budget more; a verdict once known is never worked out again.
    form.showMenu(menu, {}, true);
    flushDeferredDeletes();
    QVERIFY(checkedCharacters <= 2 * budget);
    // Five bodies from the first showing and three more large ones now. The two small ones are not
    // counted again, because their verdicts are already known.
    QCOMPARE(checkedBodies.size(), 8);
    for (int i = 0; i < 8; ++i)
        expectChecked(QStringLiteral("large_%1").arg(i), i < 6);
    flushDeferredDeletes();
    form.showMenu(menu, {}, true);
    form.showMenu(menu, {}, true);
    flushDeferredDeletes();
    // The third showing checks the last two large bodies, which makes two small and eight large
    // ones. The fourth finds every verdict known and adds nothing to the count.
    QCOMPARE(checkedBodies.size(), 10);
    for (int i = 0; i < 8; ++i)
        expectChecked(QStringLiteral("large_%1").arg(i), true);
}

void TestDdMenuFormWidget::inputValueOfEditors()
{
    QWidget dialog;
    DdMenuFormWidget form(&dialog);

    FluentQt::ComboBox withoutData;
    withoutData.addItem("first");
    // An option without data counts as 0, as does a box without options. The result is therefore a
    // number the encoder can take, not the text of the option.
    QCOMPARE(form.inputValue(&withoutData), QStringLiteral("0"));
    FluentQt::ComboBox empty;
    QCOMPARE(form.inputValue(&empty), QStringLiteral("0"));
    FluentQt::ComboBox withData;
    withData.addItem("a", 4);
    withData.addItem("b", -5);
    withData.setCurrentIndex(1);
    // The value is the data of the chosen option. Neither its position, which is 1 here, nor its
    // text "b" plays a part.
    QCOMPARE(form.inputValue(&withData), QStringLiteral("-5"));

    FluentQt::LineEdit line;
    line.setText(" 0x1F ");
    // A line editor's text is handed on as typed, blanks and prefix included. Making sense of it
    // is left to the encoder.
    QCOMPARE(form.inputValue(&line), QStringLiteral(" 0x1F "));

    DdBitFieldEditor bits({ddTestBitField("mode", 0x0F, 0, {1, 2})});
    // Bit 63 lies outside the field's mask 0x0F and is still part of the value. As an unsigned
    // number it reads 9223372036854775808; a signed conversion would give a negative one.
    bits.setRawValue(quint64(1) << 63);
    QCOMPARE(form.inputValue(&bits), QStringLiteral("9223372036854775808"));

    QWidget plain;
    // Widgets that are not one of the form's editor types give an empty text. Qt's own QLineEdit
    // is among them, since only the kit's line editor counts, and null is accepted too.
    QCOMPARE(form.inputValue(&plain), QString());
    QLineEdit qtLine("7");
    QCOMPARE(form.inputValue(&qtLine), QString());
    QCOMPARE(form.inputValue(nullptr), QString());
}

void TestDdMenuFormWidget::showingAgainRebuildsAndClearingEmpties()
{
    Fixture fixture;
    fixture.addVariable(variable(16400, "pv_unit"));
    fixture.addCommand(300, "read", 3, {}, {16400});
    fixture.addCommand(301, "write", 44, {16400}, {16400});
    fixture.build();
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    const DdMenu menu = variableMenu({"pv_unit"});

    form.showMenu(menu, {}, true);
    QPointer<QWidget> firstCard = variableCard(form, "pv_unit");
    form.showMenu(menu, {}, true);
    // After the second showing the old card still exists but is hidden; it goes when the deferred
    // deletes are handled. This way a button whose click leads to a redraw is not deleted while
    // its own click is still being handled.
    QVERIFY(firstCard);
    QVERIFY(firstCard->isHidden());
    flushDeferredDeletes();
    QVERIFY(!firstCard);
    QCOMPARE(form.findChildren<FluentQt::SimpleCardWidget*>().size(), 2);  // one batch card, one variable card
    findButton(&form, "一键读取")->click();
    QCOMPARE(requestNumbers(shown.log.batches.last().first), QList<int>{3});  // registered once, not twice

    form.clear();
    QVERIFY(form.isHidden());
    QCOMPARE(form.layout()->count(), 0);
    QString error;
    // Clearing also drops the commands gathered for the batch. Asking for a write batch afterwards
    // gives no requests and the same message as a menu without commands that can be sent.
    QVERIFY(form.buildWriteBatch(&error).isEmpty());
    QCOMPARE(error, QStringLiteral("该菜单没有可执行的写入命令。"));
    flushDeferredDeletes();
    QVERIFY(form.findChildren<QWidget*>().isEmpty());
    // Clearing a form that is already empty has to be possible and leaves it hidden.
    form.clear();
    QVERIFY(form.isHidden());
}

// What the user enters in any kind of editor survives a showing of the same menu, over the values
// given; what the card sets itself does not count; the owner lets go of single variables or of
// all; another menu starts from the values.
void TestDdMenuFormWidget::typedValuesOutliveARedrawOfTheSameMenu()
{
    Fixture fixture;
    fixture.addVariable(variable(16400, "upper_range", "FLOAT", 4));
    DdObject mode = variable(16401, "alarm_mode", "ENUMERATED", 1);
    // The order of the options matters for the key press below: value 3 is the third option, so
    // one step up selects the second one, which is 0.
    mode.details->enumMembers = {ddTestEnumMember(1, "High"), ddTestEnumMember(0, "Low"), ddTestEnumMember(3, "Off")};
    fixture.addVariable(mode);
    DdObject bits = variable(16402, "config_bits");
    // The two fields cover bits 0 to 4 of the value. 31 holds 3 in the low field and 7 in the high
    // one (7 shifted by 2 is 28, and 28 + 3 = 31).
    bits.details->bitFields = {ddTestBitField("low_bits", 0x03, 0, {0, 1, 2, 3}), ddTestBitField("high_bits", 0x1C, 2, {0, 7})};
    fixture.addVariable(bits);
    fixture.addVariable(variable(16403, "other_value", "FLOAT", 4));
    fixture.addCommand(300, "read", 3, {}, {16400, 16401, 16402, 16403});
    fixture.addCommand(301, "write", 44, {16400, 16401, 16402, 16403}, {});
    fixture.build();
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    const DdMenu menu = variableMenu({"upper_range", "alarm_mode", "config_bits", "other_value"});
    // The outer key is the command whose response supplied the values, here the read command 3;
    // the inner key is the variable name.
    ValueTable values{{3, {{"upper_range", "16.5"}, {"alarm_mode", "3"}, {"config_bits", "31"}, {"other_value", "8"}}}};

    // The editors are looked up anew on each call, because a redraw replaces them and a stored
    // pointer would be left pointing to a deleted widget.
    const auto line = [&form]() { return variableCard(form, "upper_range")->findChild<FluentQt::LineEdit*>(); };
    const auto combo = [&form]() { return variableCard(form, "alarm_mode")->findChild<FluentQt::ComboBox*>(); };
    const auto bitEditor = [&form]() { return variableCard(form, "config_bits")->findChild<DdBitFieldEditor*>(); };
    const auto other = [&form]() { return variableCard(form, "other_value")->findChild<FluentQt::LineEdit*>(); };
    const auto editorValues = [&]() {
        return QStringList{form.inputValue(line()), form.inputValue(combo()), form.inputValue(bitEditor()),
                           form.inputValue(other())};
    };
    // `values` is captured by reference, so a change made to the table before the call is part of
    // the next showing. The flush lets the lookups above find the new cards.
    const auto showAgain = [&](const DdMenu& shownMenu) {
        form.showMenu(shownMenu, values, true);
        flushDeferredDeletes();
    };
    // Key presses pass through the widgets' own input handling, which Qt can report apart from
    // changes made by code. Only such input counts as typed, so "99" is on display for now but is
    // lost with the next redraw.
    const auto typeAll = [&]() {
        line()->selectAll();
        QTest::keyClicks(line(), "42");
        QTest::keyClick(combo(), Qt::Key_Up);  // from 3 to 0
        QComboBox* lowBits = bitEditor()->findChild<QComboBox*>();
        QTest::keyClick(lowBits, Qt::Key_Up);  // low bits from 3 to 2: 31 becomes 30
        other()->setText("99");                // set by a program, not typed
    };

    form.showMenu(menu, values, true);
    QCOMPARE(editorValues(), (QStringList{"16.5", "3", "31", "8"}));
    typeAll();
    QCOMPARE(editorValues(), (QStringList{"42", "0", "30", "99"}));

    // Redrawn with a newer value read: the value line shows it, the editors keep what was typed.
    values[3]["upper_range"] = "17";
    showAgain(menu);
    // The first three editors keep what was entered, even though a newer value was read for one of
    // them. The fourth was set by code and is back at the value read.
    QCOMPARE(editorValues(), (QStringList{"42", "0", "30", "8"}));
    QCOMPARE(valueLineText(variableCard(form, "upper_range")), QStringLiteral("当前：17"));
    QString error;
    const QList<DdMenuCommandRequest> writes = form.buildWriteBatch(&error);
    QCOMPARE(requestNumbers(writes), QList<int>{44});
    // The expected payload comes from the same encoder, with the texts in the order of the
    // request's fields. It shows that the batch takes the entries kept over the redraw and not the
    // values read.
    QCOMPARE(writes.first().payload,
             encodeHartRequestPayload(fixture.command(44).requestFields, {"42", "0", "30", "8"}, &error));
    QCOMPARE(error, QString());
    showAgain(menu);
    QCOMPARE(editorValues(), (QStringList{"42", "0", "30", "8"}));

    // A response supplied two of them: those show the values read.
    form.forgetTypedValues({"upper_range", "config_bits", "not_on_this_menu"});
    showAgain(menu);
    // alarm_mode was not in the list and keeps its typed 0, while the other two return to the
    // values read. A name that is not on this menu is passed over.
    QCOMPARE(editorValues(), (QStringList{"17", "0", "31", "8"}));

    // Another menu, then this one again: from the values.
    showAgain(menuOf("other_menu", menu.items));
    QCOMPARE(editorValues(), (QStringList{"17", "3", "31", "8"}));
    typeAll();
    // "other_menu" is the menu shown before this call too, so this is a redraw of it and what was
    // typed on it stays.
    showAgain(menuOf("other_menu", menu.items));
    QCOMPARE(editorValues(), (QStringList{"42", "0", "30", "8"}));
    // Going back to the first menu is a change of menu, so typing does not wait in store for each
    // menu: the entries just made are dropped and the editors start from the values.
    showAgain(menu);
    QCOMPARE(editorValues(), (QStringList{"17", "3", "31", "8"}));

    // The owner lets go of all of them (another device).
    typeAll();
    // The call without names lets go of all entries. The editors on screen are looked at only
    // after the next showing, which builds them from the values.
    form.forgetTypedValues();
    showAgain(menu);
    QCOMPARE(editorValues(), (QStringList{"17", "3", "31", "8"}));
}

// ---------------------------------------------------------------------------------------------
// Menus longer than a page
// ---------------------------------------------------------------------------------------------

namespace {

// The page tests state their sizes in terms of the form's own constant, so they still hold when
// the length of a page is changed.
constexpr int kPage = DdMenuFormWidget::kItemsPerPage;

// `count` links to collections coll_0, coll_1, ...: items that cost little to show.
QList<DdMenuItem> collectionLinks(int count)
{
    QList<DdMenuItem> items;
    for (int i = 0; i < count; ++i)
        items.append(menuItem(QStringLiteral("collection"), QStringLiteral("coll_%1").arg(i)));
    return items;
}

// Pages and items are counted from 1 in the text, whereas currentPage() counts from 0: page index
// 1 of 3 reads as page 2/3 and begins with item kPage + 1.
QString pageText(int page, int pages, int first, int last, int total)
{
    return QStringLiteral("第 %1/%2 页 · 第 %3–%4 项，共 %5 项").arg(page).arg(pages).arg(first).arg(last).arg(total);
}

// The text of the upper page row; "<none>" without one.
QString upperPageText(const DdMenuFormWidget& form)
{
    const QWidget* row = form.findChild<QWidget*>(QStringLiteral("ddMenuFormPager"));
    const auto* label = row ? row->findChild<QLabel*>(QStringLiteral("ddMenuFormPageLabel")) : nullptr;
    return label ? label->text() : QStringLiteral("<none>");
}

// The upper and the lower row use the same object names for their buttons, so the row has to be
// found first and the button inside it. Null means that the row or the button is not there.
QPushButton* pageButton(const DdMenuFormWidget& form, const char* row, const char* button)
{
    const QWidget* pager = form.findChild<QWidget*>(QString::fromLatin1(row));
    return pager ? pager->findChild<QPushButton*>(QString::fromLatin1(button)) : nullptr;
}

}  // namespace

// A menu of exactly one page of items shows all of them as before, without page rows.
void TestDdMenuFormWidget::menuOfOnePageShowsWhole()
{
    Fixture fixture;
    fixture.addVariable(variable(16400, "pv_unit"));
    fixture.addCommand(300, "read", 3, {}, {16400});
    fixture.build();
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    // One place is left for the variable added next, so the menu holds exactly kPage items, the
    // largest number that still fits without page rows.
    QList<DdMenuItem> items = collectionLinks(kPage - 1);
    items.append(menuItem("variable", "pv_unit"));
    form.showMenu(menuOf("page_menu", items), {}, true);

    QCOMPARE(form.pageCount(), 1);
    QCOMPARE(form.currentPage(), 0);
    QVERIFY(!form.findChild<QWidget*>(QStringLiteral("ddMenuFormPager")));
    QVERIFY(!form.findChild<QWidget*>(QStringLiteral("ddMenuFormPagerBottom")));
    const QList<QWidget*> widgets = columnWidgets(form);
    QCOMPARE(widgets.size(), kPage + 2);  // the batch card, every item, the stretch
    QCOMPARE(widgets.at(1)->property("text").toString(), QStringLiteral("打开 %1").arg(displayName("coll_0")));
    // The batch card takes index 0, so the last of the kPage items stands at index kPage.
    QCOMPARE(widgets.at(kPage), variableCard(form, "pv_unit"));
    QCOMPARE(widgets.last(), nullptr);
}

// A longer menu shows a page of items between two page rows; every variable of the menu counts
// for the batch card whatever page is shown; a redraw of the same menu stays on its page.
void TestDdMenuFormWidget::longMenuShowsOnePageAtATime()
{
    Fixture fixture;
    for (uint i = 0; i < 3; ++i)
        fixture.addVariable(variable(16400 + i, QStringLiteral("var_%1").arg(i)));
    fixture.addCommand(300, "read", 3, {}, {16400, 16401, 16402});
    fixture.build();
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    QList<DdMenuItem> items = collectionLinks(2 * kPage);
    for (const char* name : {"var_0", "var_1", "var_2"})
        items.append(menuItem("variable", name));
    const DdMenu menu = menuOf("long_menu", items);
    // Two full pages of links and three variables make three pages, and the variables have the
    // last one to themselves. That keeps their cards away from the page shown first.
    const int total = 2 * kPage + 3;
    form.showMenu(menu, {}, true);

    QCOMPARE(form.pageCount(), 3);
    QCOMPARE(form.currentPage(), 0);
    QList<QWidget*> widgets = columnWidgets(form);
    QCOMPARE(widgets.size(), kPage + 4);  // the batch card, the two page rows, a page, the stretch
    QVERIFY(findButton(widgets.at(0), "一键读取"));
    QCOMPARE(widgets.at(1)->objectName(), QStringLiteral("ddMenuFormPager"));
    QCOMPARE(widgets.at(2)->property("text").toString(), QStringLiteral("打开 %1").arg(displayName("coll_0")));
    QCOMPARE(widgets.at(kPage + 2)->objectName(), QStringLiteral("ddMenuFormPagerBottom"));
    QCOMPARE(upperPageText(form), pageText(1, 3, 1, kPage, total));
    for (const char* row : {"ddMenuFormPager", "ddMenuFormPagerBottom"}) {
        QPushButton* previous = pageButton(form, row, "ddMenuFormPreviousPage");
        QPushButton* next = pageButton(form, row, "ddMenuFormNextPage");
        QVERIFY(previous && next);
        QCOMPARE(previous->text(), QStringLiteral("上一页"));
        QCOMPARE(previous->accessibleName(), QStringLiteral("菜单表单上一页"));
        QCOMPARE(previous->toolTip(), QStringLiteral("显示菜单的上一页"));
        QVERIFY(hasKitToolTip(previous));
        QCOMPARE(next->text(), QStringLiteral("下一页"));
        QCOMPARE(next->accessibleName(), QStringLiteral("菜单表单下一页"));
        QCOMPARE(next->toolTip(), QStringLiteral("显示菜单的下一页"));
        QVERIFY(!previous->isEnabled());
        QVERIFY(next->isEnabled());
    }
    // No card for the variable exists at this point, so the read request checked next can only
    // come from the whole menu and not from the widgets of the page.
    QVERIFY(!variableCard(form, "var_0"));

    // The variables of the last page are read with the whole menu.
    QVERIFY(findButton(&form, "一键读取")->isEnabled());
    findButton(&form, "一键读取")->click();
    QCOMPARE(requestNumbers(shown.log.batches.last().first), QList<int>{3});

    // The guarded pointer becomes null when the button is deleted, which lets the test follow it
    // from shown to hidden to gone.
    QPointer<QWidget> firstLink = widgets.at(2);
    pageButton(form, "ddMenuFormPager", "ddMenuFormNextPage")->click();
    QCOMPARE(form.currentPage(), 1);
    QVERIFY(firstLink && firstLink->isHidden());
    flushDeferredDeletes();
    QVERIFY(!firstLink);
    widgets = columnWidgets(form);
    QCOMPARE(widgets.size(), kPage + 4);
    QCOMPARE(widgets.at(2)->property("text").toString(), QStringLiteral("打开 %1").arg(displayName(QStringLiteral("coll_%1").arg(kPage))));
    QCOMPARE(upperPageText(form), pageText(2, 3, kPage + 1, 2 * kPage, total));
    QVERIFY(pageButton(form, "ddMenuFormPager", "ddMenuFormPreviousPage")->isEnabled());

    pageButton(form, "ddMenuFormPagerBottom", "ddMenuFormNextPage")->click();
    flushDeferredDeletes();
    QCOMPARE(form.currentPage(), 2);
    widgets = columnWidgets(form);
    // Three variables, and around them the batch card, the two page rows and the stretch.
    QCOMPARE(widgets.size(), 3 + 4);
    QCOMPARE(widgets.at(2), variableCard(form, "var_0"));
    QCOMPARE(widgets.at(4), variableCard(form, "var_2"));
    QCOMPARE(upperPageText(form), pageText(3, 3, 2 * kPage + 1, total, total));
    QVERIFY(!pageButton(form, "ddMenuFormPagerBottom", "ddMenuFormNextPage")->isEnabled());

    // The same menu drawn again (a value read) stays on its page; pages outside are clamped.
    form.showMenu(menu, {{3, {{"var_1", "7"}}}}, true);
    flushDeferredDeletes();
    QCOMPARE(form.currentPage(), 2);
    QCOMPARE(valueLineText(variableCard(form, "var_1")), QStringLiteral("当前：7"));
    form.showPage(-4);
    QCOMPARE(form.currentPage(), 0);
    form.showPage(99);
    flushDeferredDeletes();
    QCOMPARE(form.currentPage(), 2);
    // One batch card and the three variable cards of the last page. The page rows are not cards,
    // and no card of an earlier page is left over.
    QCOMPARE(form.findChildren<FluentQt::SimpleCardWidget*>().size(), 1 + 3);

    // Another menu starts on its first page.
    form.showMenu(menuOf("other_menu", items), {}, true);
    flushDeferredDeletes();
    QCOMPARE(form.currentPage(), 0);
    QCOMPARE(upperPageText(form), pageText(1, 3, 1, kPage, total));
    form.clear();
    // An emptied form has no pages at all, while a menu that fits on one page reports 1.
    QCOMPARE(form.pageCount(), 0);
}

// In a scrolling window, a page turned from the row below the items shows the row above them.
void TestDdMenuFormWidget::pageTurnedFromBelowStartsAtItsTop()
{
    Fixture fixture;
    fixture.build();
    // The scroll position has a meaning only once the widgets have been laid out, so this test
    // shows a real window, unlike those that work with a hidden dialog.
    QScrollArea window;
    window.resize(600, 400);
    window.setWidgetResizable(true);
    // The form is made on the heap without a parent because setWidget gives it to the scroll area,
    // which deletes it.
    auto* form = new DdMenuFormWidget;
    window.setWidget(form);
    HookLog log;
    installHooks(form, &fixture, &log);
    window.show();
    // One item more than a page holds gives a second page with a single link, so turning the page
    // also makes the content much shorter than the scroll position allowed for.
    form->showMenu(menuOf("long_menu", collectionLinks(kPage + 1)), {}, true);
    QCoreApplication::processEvents();

    QScrollBar* bar = window.verticalScrollBar();
    // The range of the scroll bar follows the layout through events, hence the wait. A range above
    // 0 shows that the page is taller than the window.
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    const QWidget* upper = form->findChild<QWidget*>(QStringLiteral("ddMenuFormPager"));
    // The starting position has to be checked: if the upper row were in view already, the test
    // would pass without any scrolling. Positions within the form and the scroll bar's value share
    // one scale, so a row that ends above the value is out of view.
    QVERIFY(upper->y() + upper->height() < bar->value());  // out of sight
    pageButton(*form, "ddMenuFormPagerBottom", "ddMenuFormNextPage")->click();
    QCoreApplication::processEvents();
    QCOMPARE(form->currentPage(), 1);
    // The upper row is read through the pointer taken before the click, so it has to survive the
    // turn of the page. These two checks want the whole row inside the visible part, not just its
    // edge.
    QVERIFY(upper->y() >= bar->value());
    QVERIFY(upper->y() + upper->height() <= bar->value() + window.viewport()->height());
}

// What a batch write takes for a variable whose card is on another page is what its editor holds
// when the page is shown: the value typed, else the value read (an enumeration outside its
// options as the first option, bit fields as the number), else the field's default. Typed values
// come back with the page.
void TestDdMenuFormWidget::batchesAndTypedValuesCoverEveryPage()
{
    Fixture fixture;
    fixture.addVariable(variable(16400, "read_value", "FLOAT", 4));
    fixture.addVariable(variable(16401, "default_value", "FLOAT", 4));
    DdObject mode = variable(16402, "mode_known", "ENUMERATED", 1);
    mode.details->enumMembers = {ddTestEnumMember(1, "High"), ddTestEnumMember(3, "Off")};
    fixture.addVariable(mode);
    DdObject other = variable(16403, "mode_unknown", "ENUMERATED", 1);
    other.details->enumMembers = {ddTestEnumMember(4, "On"), ddTestEnumMember(5, "Auto")};
    fixture.addVariable(other);
    DdObject bits = variable(16404, "config_bits");
    bits.details->bitFields = {ddTestBitField("low_bits", 0x03, 0, {0, 1, 2, 3}), ddTestBitField("high_bits", 0x1C, 2, {0, 7})};
    fixture.addVariable(bits);
    fixture.addVariable(variable(16405, "typed_value", "FLOAT", 4));
    const QList<uint> all{16400, 16401, 16402, 16403, 16404, 16405};
    fixture.addCommand(300, "read", 3, {}, all);
    fixture.addCommand(301, "write", 44, all, {});
    fixture.build();
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    // A full page of links pushes all six variables to the second page, so none of them has an
    // editor when the first batch is built.
    QList<DdMenuItem> items = collectionLinks(kPage);
    for (const char* name : {"read_value", "default_value", "mode_known", "mode_unknown", "config_bits", "typed_value"})
        items.append(menuItem("variable", name));
    const DdMenu menu = menuOf("long_menu", items);
    const ValueTable values{{3, {{"read_value", "16.5"}, {"mode_known", "3"}, {"mode_unknown", "7"},
                                 {"config_bits", "0x1F"}, {"typed_value", "8"}}}};
    const QList<HartCommandField> fields = fixture.command(44).requestFields;
    QString error;
    const auto payloadOf = [&](const QStringList& texts) { return encodeHartRequestPayload(fields, texts, &error); };
    // An error or a number of requests other than one gives an empty payload, so a failed build
    // shows up in the comparisons as a difference.
    const auto writtenPayload = [&form]() {
        QString built;
        const QList<DdMenuCommandRequest> requests = form.buildWriteBatch(&built);
        return built.isEmpty() && requests.size() == 1 ? requests.first().payload : QByteArray();
    };

    form.showMenu(menu, values, true);
    QVERIFY(!variableCard(form, "read_value"));
    const QByteArray unseen = writtenPayload();
    // In the order of the request: the value read; the field's default, as nothing was read; 3,
    // which is an option; 4, the first option, because 7 is not one; 0x1F as the number 31; and
    // the value read for the last field.
    QCOMPARE(unseen, payloadOf({"16.5", defaultFieldInputText(fields.at(1)), "3", "4", "31", "8"}));
    QVERIFY(error.isEmpty());

    form.showPage(1);
    flushDeferredDeletes();
    // The payload has to be the same whether the cards exist or not. Otherwise a write would
    // depend on the page the user happens to look at.
    QCOMPARE(writtenPayload(), unseen);  // now from the editors themselves
    auto* typed = variableCard(form, "typed_value")->findChild<FluentQt::LineEdit*>();
    typed->selectAll();
    QTest::keyClicks(typed, "42");

    form.showPage(0);
    flushDeferredDeletes();
    // The first page is shown again and the editor is gone, yet its 42 is written. The form
    // therefore keeps typed values when a page is left.
    QCOMPARE(writtenPayload(), payloadOf({"16.5", defaultFieldInputText(fields.at(1)), "3", "4", "31", "42"}));
    findButton(&form, "一键写入")->click();
    QCOMPARE(shown.log.batches.size(), 1);
    // The innermost first() is the first request; the two before it pick the first press and its
    // list. The button has to hand over the same payload that buildWriteBatch returns.
    QCOMPARE(shown.log.batches.first().first.first().payload, writtenPayload());
    form.showPage(1);
    flushDeferredDeletes();
    QCOMPARE(form.inputValue(variableCard(form, "typed_value")->findChild<FluentQt::LineEdit*>()), QStringLiteral("42"));
}

// ---------------------------------------------------------------------------------------------
// The variable card
// ---------------------------------------------------------------------------------------------

void TestDdMenuFormWidget::choosesReadCommand_data()
{
    QTest::addColumn<QList<bool>>("sendable");  // read commands 3, 9, 48 in catalog order
    QTest::addColumn<bool>("sessionActive");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QList<int>>("batch");

    // CMD 3 comes first in the catalog but cannot be sent, so the card moves on to CMD 9. CMD 48
    // could be sent too, but it comes later.
    QTest::newRow("first sendable wins over an earlier unsendable one")
        << QList<bool>{false, true, true} << true << 9 << true << QList<int>{9};
    QTest::newRow("first of several sendable ones") << QList<bool>{true, true, false} << true << 3 << true << QList<int>{3};
    // With no command that can be sent, the card still names the first one on a disabled button,
    // and the batch has nothing to read.
    QTest::newRow("only unsendable ones: the first, disabled, not in the batch")
        << QList<bool>{false, false, false} << true << 3 << false << QList<int>{};
    QTest::newRow("no session") << QList<bool>{true, true, true} << false << 3 << false << QList<int>{3};
}

void TestDdMenuFormWidget::choosesReadCommand()
{
    QFETCH(QList<bool>, sendable);
    QFETCH(bool, sessionActive);
    QFETCH(int, chosen);
    QFETCH(bool, enabled);
    QFETCH(QList<int>, batch);

    Fixture fixture;
    fixture.addVariable(variable(16400, "pv_unit"));
    const QList<int> numbers = {3, 9, 48};
    for (int i = 0; i < numbers.size(); ++i)
        fixture.addCommand(300 + i, "read", numbers.at(i), {}, {16400}, sendable.at(i));
    fixture.build();
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    form.showMenu(variableMenu({"pv_unit"}), {}, sessionActive);

    QWidget* card = variableCard(form, "pv_unit");
    QVERIFY(card);
    auto* read = findButton(card, "读取");
    QVERIFY(read);
    QCOMPARE(read->toolTip(), QStringLiteral("读取 CMD %1").arg(chosen));
    QCOMPARE(read->isEnabled(), enabled);
    QCOMPARE(read->minimumWidth(), 76);
    QVERIFY(hasKitToolTip(read));
    QVERIFY(!findButton(card, "写入") && !findButton(card, "完整写入"));

    auto* readAll = findButton(&form, "一键读取");
    QCOMPARE(readAll->isEnabled(), sessionActive && !batch.isEmpty());
    // The button is pressed only when it is enabled. A click on a disabled one would do nothing,
    // and last() on the empty log would then have no entry to return.
    if (sessionActive && !batch.isEmpty()) {
        readAll->click();
        QCOMPARE(requestNumbers(shown.log.batches.last().first), batch);
    }
}

void TestDdMenuFormWidget::choosesWriteCommand()
{
    // An unsendable write with the variable's field, then a sendable one: the sendable one is W.
    Fixture fixture;
    fixture.addVariable(variable(16400, "pv_unit"));
    fixture.addCommand(300, "write", 44, {16400}, {16400}, false);
    fixture.addCommand(301, "write", 140, {16400}, {16400});
    fixture.build();
    // Both facts are needed for the test to mean something: CMD 44 cannot be sent, yet it does
    // name the variable in its request. It is a real candidate that has to lose to CMD 140.
    QVERIFY(!fixture.command(44).sendable);
    QCOMPARE(fixture.command(44).requestFields.size(), 1);

    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    form.showMenu(variableMenu({"pv_unit"}), {}, true);

    QWidget* card = variableCard(form, "pv_unit");
    auto* write = findButton(card, "写入");
    QVERIFY(write);
    QCOMPARE(write->toolTip(), QStringLiteral("写入 CMD 140"));
    QVERIFY(card->findChild<FluentQt::LineEdit*>());
    QVERIFY(!findButton(card, "读取"));

    // Only the unsendable write: it is W, and its button hands the work to the full form.
    Fixture browseOnly;
    browseOnly.addVariable(variable(16400, "pv_unit"));
    browseOnly.addCommand(300, "write", 44, {16400}, {16400}, false);
    browseOnly.build();
    installHooks(&form, &browseOnly, &shown.log);
    // Shown without a session on purpose: opening the full form sends nothing, so that button
    // stays enabled.
    form.showMenu(variableMenu({"pv_unit"}), {}, false);
    flushDeferredDeletes();
    card = variableCard(form, "pv_unit");
    auto* full = findButton(card, "完整写入");
    QVERIFY(full);
    QVERIFY(full->isEnabled());
    QCOMPARE(full->toolTip(), QStringLiteral("打开 CMD 44 的完整参数表单"));
}

void TestDdMenuFormWidget::writeCommandMustCarryTheVariable()
{
    // The write command answers with the variable but does not take it in its request.
    Fixture fixture;
    DdObject pv = variable(16400, "pv_unit");
    pv.details->extra = "ENUMERATED";
    pv.details->unitText = "mA";
    fixture.addVariable(pv);
    fixture.addVariable(variable(16401, "other_value"));
    // The lookup returns CMD 44 for pv_unit, because commandsFor also searches the responses. The
    // form has to notice that the request holds only other_value and offer neither an editor nor a
    // write button.
    fixture.addCommand(300, "write", 44, {16401}, {16400});
    fixture.build();
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    form.showMenu(variableMenu({"pv_unit"}), {}, true);

    QWidget* card = variableCard(form, "pv_unit");
    QVERIFY(!card->findChild<FluentQt::LineEdit*>());
    QVERIFY(!card->findChild<FluentQt::ComboBox*>());
    QVERIFY(!findButton(card, "写入") && !findButton(card, "完整写入"));
    // The caption joins the raw name, the type text and the unit. They are shown even though the
    // variable cannot be edited here.
    QVERIFY(findLabel(card, "pv_unit · ENUMERATED · mA"));
    QVERIFY(!findButton(&form, "一键写入")->isEnabled());
    QCOMPARE(findButton(&form, "一键写入")->toolTip(), QStringLiteral("该菜单没有可写变量"));
}

void TestDdMenuFormWidget::valueLine_data()
{
    QTest::addColumn<QString>("variableName");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<ValueTable>("values");
    QTest::addColumn<QString>("expected");

    QTest::newRow("nothing read") << "pv_value" << "" << ValueTable{} << "尚未读取";
    QTest::newRow("read by the read command") << "pv_value" << "" << ValueTable{{3, {{"pv_value", "12.5"}}}}
                                              << "当前：12.5";
    QTest::newRow("with its unit") << "pv_value" << "mA" << ValueTable{{3, {{"pv_value", "12.5"}}}} << "当前：12.5 mA";
    QTest::newRow("found under the action command") << "pv_value" << "" << ValueTable{{130, {{"pv_value", "7"}}}}
                                                    << "当前：7";
    // Both commands have a value for the variable. The lookup lists CMD 3 before CMD 130, so the
    // line shows 1 and not 2.
    QTest::newRow("the first command in lookup order wins")
        << "pv_value" << "" << ValueTable{{3, {{"pv_value", "1"}}}, {130, {{"pv_value", "2"}}}} << "当前：1";
    // Value names are compared exactly, although the lookup of commands ignores letter case. A
    // table filled with another spelling therefore counts as nothing read.
    QTest::newRow("name differs in letter case") << "pv_value" << ""
                                                 << ValueTable{{3, {{"PV_Value", "12.5"}}}} << "尚未读取";
    // The table does hold a value under this name, but CMD 48 is not among the commands the lookup
    // returns for the variable, so the form does not use it.
    QTest::newRow("a command that does not carry it") << "pv_value" << "" << ValueTable{{48, {{"pv_value", "5"}}}}
                                                      << "尚未读取";
    // The value goes through the display formatting for this name: 255 is shown as six hexadecimal
    // digits with the decimal number behind them.
    QTest::newRow("formatted identity value") << "device_id" << "" << ValueTable{{130, {{"device_id", "255"}}}}
                                              << "当前：0X0000FF (255)";
}

void TestDdMenuFormWidget::valueLine()
{
    QFETCH(QString, variableName);
    QFETCH(QString, unit);
    QFETCH(ValueTable, values);
    QFETCH(QString, expected);

    Fixture fixture;
    DdObject object = variable(16400, variableName, "FLOAT", 4);
    object.details->unitText = unit;
    fixture.addVariable(object);
    // One read and one action command answer with the variable, so the rows can place a value
    // under either of them and check that the kind of command does not matter for the value line.
    fixture.addCommand(300, "read", 3, {}, {16400});
    fixture.addCommand(301, "action", 130, {}, {16400});
    fixture.build();
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    form.showMenu(variableMenu({variableName}), values, true);

    QWidget* card = variableCard(form, variableName);
    QCOMPARE(valueLineText(card), expected);
    QLabel* label = findLabel(card, expected);
    QCOMPARE(label->alignment(), Qt::AlignRight | Qt::AlignTop);
    QCOMPARE(label->maximumWidth(), 420);
    QVERIFY(wrapsToItsWidth(label, QSizePolicy::Preferred));
}

// The wrapped labels of a card answer for their height as a plain label of the same text and
// font does, also after either changes.
void TestDdMenuFormWidget::wrappedLabelsFollowTheirTextAndFont()
{
    Fixture fixture;
    DdObject object = variable(16400, "upper_range_value", "FLOAT", 4);
    object.details->labelEn = "Upper range value of the primary variable";
    fixture.addVariable(object);
    fixture.addCommand(300, "read", 3, {}, {16400});
    fixture.build();
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    form.showMenu(variableMenu({"upper_range_value"}), {{3, {{"upper_range_value", "16.5"}}}}, true);
    QWidget* card = variableCard(form, "upper_range_value");
    QLabel* name = findLabel(card, DdUiText::localizedName("upper_range_value", object.details->labelEn, QString()));
    QLabel* value = findLabel(card, "当前：16.5");
    QVERIFY(name && value);

    // The plain label is built anew from the current text, font and alignment, so it is the
    // reference for the state of the moment. Widths 30 and 80 are asked twice, with 400 between
    // them, so an answer kept from another width would be noticed.
    const auto answersAsAPlainLabel = [](QLabel* label) {
        QLabel plain(label->text());
        plain.setFont(label->font());
        plain.setWordWrap(true);
        plain.setAlignment(label->alignment());
        for (const int width : {30, 80, 400, 30, 80}) {
            if (label->heightForWidth(width) != plain.heightForWidth(width))
                return false;
        }
        return true;
    };
    QVERIFY(answersAsAPlainLabel(name));
    QVERIFY(answersAsAPlainLabel(value));
    // Makes sure the text does wrap at the small width. If the height were the same at all widths,
    // the comparisons would prove little.
    QVERIFY(name->heightForWidth(30) > name->heightForWidth(400));

    // The heights for the old text have been asked for already. If the label held on to them, the
    // same widths would now give the old answers; the change of font below checks the same for the
    // value label.
    name->setText(name->text() + " and of the secondary variable as well");
    QVERIFY(answersAsAPlainLabel(name));
    QFont larger = value->font();
    larger.setPixelSize(30);
    value->setFont(larger);
    QVERIFY(answersAsAPlainLabel(value));
}

void TestDdMenuFormWidget::nameLabelToolTip_data()
{
    QTest::addColumn<QString>("labelEn");
    QTest::addColumn<QString>("labelZh");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("toolTip");

    QTest::newRow("no labels") << "" << "" << displayName("loop_current") << "loop_current\nDD 标签：—\n中文标签：—";
    // With both labels present the title is the Chinese one, while the tool tip lists the raw name
    // and both labels. A label that is not there appears as a dash, as in the row above.
    QTest::newRow("both labels") << "Loop current" << "回路电流" << "回路电流"
                                 << "loop_current\nDD 标签：Loop current\n中文标签：回路电流";
}

void TestDdMenuFormWidget::nameLabelToolTip()
{
    QFETCH(QString, labelEn);
    QFETCH(QString, labelZh);
    QFETCH(QString, title);
    QFETCH(QString, toolTip);

    Fixture fixture;
    DdObject object = variable(16400, "loop_current");
    object.details->labelEn = labelEn;
    object.details->labelZh = labelZh;
    fixture.addVariable(object);
    fixture.build();
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    form.showMenu(variableMenu({"loop_current"}), {}, true);

    QWidget* card = variableCard(form, "loop_current");
    auto* name = qobject_cast<FluentQt::StrongBodyLabel*>(findLabel(card, title));
    QVERIFY2(name, qPrintable(labelTexts(card).join(" / ")));
    QCOMPARE(name->toolTip(), toolTip);
    QVERIFY(wrapsToItsWidth(name, QSizePolicy::Ignored));
    QVERIFY(hasKitToolTip(name));
    QVERIFY(hasKitToolTip(findLabel(card, "loop_current")));
    // Without a lookup result: no buttons, the type caption.
    QVERIFY(findLabel(card, "loop_current · 类型未知"));
    // The fixture has no commands, so the lookup returns an empty list and the card has nothing to
    // offer a button for.
    QVERIFY(card->findChildren<QPushButton*>().isEmpty());
}

void TestDdMenuFormWidget::lineEditor_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<ValueTable>("values");
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<QString>("text");

    // "<default>" is a marker. The real text is made from the command's field, which exists only
    // once the test has built its fixture, so the test puts it in there.
    QTest::newRow("no unit, nothing read: the field's default")
        << "" << ValueTable{} << QStringLiteral("输入 %1").arg(displayName("upper_range")) << "<default>";
    QTest::newRow("with a unit, the value read") << "mA" << ValueTable{{3, {{"upper_range", "16.5"}}}}
                                                 << "输入数值，单位 mA" << "16.5";
}

void TestDdMenuFormWidget::lineEditor()
{
    QFETCH(QString, unit);
    QFETCH(ValueTable, values);
    QFETCH(QString, placeholder);
    QFETCH(QString, text);

    Fixture fixture;
    DdObject object = variable(16400, "upper_range", "FLOAT", 4);
    object.details->unitText = unit;
    object.details->hasDefaultValue = true;
    object.details->defaultValue = 20;
    fixture.addVariable(object);
    fixture.addCommand(300, "read", 3, {}, {16400});
    fixture.addCommand(301, "write", 35, {16400}, {16400});
    fixture.build();
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    form.showMenu(variableMenu({"upper_range"}), values, false);

    auto* editor = variableCard(form, "upper_range")->findChild<FluentQt::LineEdit*>();
    QVERIFY(editor);
    QCOMPARE(editor->placeholderText(), placeholder);
    QCOMPARE(editor->text(), text == "<default>" ? defaultFieldInputText(fixture.command(35).requestFields.first()) : text);
    // A check that does not rest on the helper: an empty default would make the comparison above
    // pass without showing that the 20 from the catalog reached the editor.
    QVERIFY(editor->text() == "16.5" || editor->text().startsWith("20"));
    QVERIFY(editor->isClearButtonEnabled());
    QVERIFY(editor->isEnabled());  // editing needs no session
    QCOMPARE(editor->minimumWidth(), 100);
    QCOMPARE(editor->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(editor->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
}

void TestDdMenuFormWidget::enumeratedEditor_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("currentData");

    QTest::newRow("nothing read: the first option") << "" << 1;
    QTest::newRow("the option of the value") << "3" << 3;
    // A text that is not a number is read as 0 and then looked up like any other value. The list
    // has an option 0, so that one is chosen and not the first.
    QTest::newRow("not a number: the option 0") << "abc" << 0;
    QTest::newRow("no option of the value: the first") << "9" << 1;
    // The hexadecimal prefix is not understood here, so the value counts as 0 and not as 3. Bit
    // fields differ: they accept "0x1F".
    QTest::newRow("decimal only") << "0x3" << 0;
}

void TestDdMenuFormWidget::enumeratedEditor()
{
    QFETCH(QString, value);
    QFETCH(int, currentData);

    Fixture fixture;
    DdObject object = variable(16400, "alarm_mode", "ENUMERATED", 1);
    // Option 1 stands before option 0, so the rows can tell the two fallbacks apart: data 1 means
    // that no option matched, data 0 that the text was read as zero.
    object.details->enumMembers = {ddTestEnumMember(1, "High"), ddTestEnumMember(0, ""), ddTestEnumMember(3, "Off", "关闭")};
    fixture.addVariable(object);
    fixture.addCommand(300, "read", 3, {}, {16400});
    fixture.addCommand(301, "write", 44, {16400}, {16400});
    fixture.build();
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    ValueTable values;
    // The empty text stands for nothing read. In that case the table stays without an entry
    // instead of holding an empty value.
    if (!value.isEmpty())
        values[3]["alarm_mode"] = value;
    form.showMenu(variableMenu({"alarm_mode"}), values, true);

    auto* combo = variableCard(form, "alarm_mode")->findChild<FluentQt::ComboBox*>();
    QVERIFY(combo);
    QCOMPARE(combo->count(), 3);
    // An option without a label shows just its number; one with a label shows the number, a dot
    // and the label.
    QCOMPARE(combo->itemText(1), QStringLiteral("0"));
    QCOMPARE(combo->itemText(2), QStringLiteral("3 · %1").arg(hartEnumOptionDisplayLabel(HartEnumOption{3, "Off", "关闭"})));
    QCOMPARE(combo->currentData().toInt(), currentData);
    QCOMPARE(form.inputValue(combo), QString::number(currentData));
}

void TestDdMenuFormWidget::bitFieldLineAndEditor()
{
    const QList<DdMethodBitField> fields = {ddTestBitField("low_bits", 0x03, 0, {0, 1, 2, 3}),
                                            ddTestBitField("high_bits", 0x1C, 2, {0, 7}, {{7, "All"}})};
    Fixture fixture;
    DdObject object = variable(16400, "config_bits");
    object.details->bitFields = fields;
    fixture.addVariable(object);
    fixture.addCommand(300, "read", 3, {}, {16400});
    fixture.addCommand(301, "write", 44, {16400}, {16400});
    fixture.build();
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    // The value arrives in hexadecimal. Both the decoded line and the editor have to take 0x1F as
    // 31, which is 3 in the low field and 7 in the high one.
    form.showMenu(variableMenu({"config_bits"}), {{3, {{"config_bits", "0x1F"}}}}, true);

    QWidget* card = variableCard(form, "config_bits");
    QLabel* decoded = findLabel(card, QStringLiteral("DD 解析：%1").arg(methodBitFieldCurrentText(fields, 31)));
    QVERIFY2(decoded, qPrintable(labelTexts(card).join(" / ")));
    QCOMPARE(decoded->toolTip(), QStringLiteral("由 DD METHOD 的位掩码、移位及分支/选择列表自动解析"));
    QVERIFY(wrapsToItsWidth(decoded, QSizePolicy::Ignored));
    auto* editor = card->findChild<DdBitFieldEditor*>();
    QVERIFY(editor);
    QCOMPARE(editor->rawValue(), quint64(31));
    QCOMPARE(form.inputValue(editor), QStringLiteral("31"));

    // Not a number: no line; the editor starts from the field's default text.
    form.showMenu(variableMenu({"config_bits"}), {{3, {{"config_bits", "n/a"}}}}, true);
    // Without the flush, variableCard could return the card of the first showing, which still has
    // its decoded line.
    flushDeferredDeletes();
    card = variableCard(form, "config_bits");
    for (const QString& text : labelTexts(card))
        QVERIFY(!text.startsWith(QStringLiteral("DD 解析")));
    QCOMPARE(card->findChild<DdBitFieldEditor*>()->rawValue(), quint64(0));
}

void TestDdMenuFormWidget::bitFieldsFromDdDataNeverBreakTheCard()
{
    // Shifts outside 0..63 and a zero mask come from the DD as they are: no editor over them, no
    // undefined shift while the value line is made.
    const QList<DdMethodBitField> fields = {ddTestBitField("wide", 0xFF00, 64, {1}), ddTestBitField("neg", 0x0F, -1, {2}),
                                            ddTestBitField("whole", 0, 0, {3})};
    Fixture fixture;
    DdObject object = variable(16400, "config_bits", "UNSIGNED", 8);
    object.details->bitFields = fields;
    fixture.addVariable(object);
    fixture.addCommand(301, "write", 44, {16400}, {16400});
    fixture.build();
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    // The text is the largest 64-bit unsigned number, all bits set, so a shift or a signed
    // conversion that goes wrong would change it. The value stands under the write command, whose
    // response names the variable too.
    form.showMenu(variableMenu({"config_bits"}), {{44, {{"config_bits", "18446744073709551615"}}}}, true);

    QWidget* card = variableCard(form, "config_bits");
    // With no field the editor could work on, the card falls back to a line editor that holds the
    // number as it was read.
    QVERIFY(!card->findChild<DdBitFieldEditor*>());
    QCOMPARE(card->findChild<FluentQt::LineEdit*>()->text(), QStringLiteral("18446744073709551615"));
    QVERIFY(findLabel(card, QStringLiteral("DD 解析：%1").arg(methodBitFieldCurrentText(fields, ~quint64(0)))));
}

void TestDdMenuFormWidget::writeButtons()
{
    Fixture fixture;
    fixture.addVariable(variable(16400, "single_value"));
    fixture.addVariable(variable(16401, "pair_first"));
    fixture.addVariable(variable(16402, "pair_second"));
    // The number of request fields decides the button. CMD 44 takes one value and can be written
    // straight from the card; CMD 130 takes two, so the card opens the full form instead of
    // sending half of them.
    fixture.addCommand(300, "write", 44, {16400}, {16400});
    fixture.addCommand(301, "write", 130, {16401, 16402}, {});
    fixture.build();
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    QSignalSpy commands(&form, &DdMenuFormWidget::commandRequested);

    // The direct write follows the session, while the way to the full form is open in both passes.
    // It is pressed once per pass, which gives the two signals counted below.
    for (const bool session : {false, true}) {
        form.showMenu(variableMenu({"single_value", "pair_first"}), {}, session);
        flushDeferredDeletes();
        auto* direct = findButton(variableCard(form, "single_value"), "写入");
        QVERIFY(direct);
        QCOMPARE(direct->isEnabled(), session);
        QCOMPARE(direct->minimumWidth(), 76);
        QVERIFY(hasKitToolTip(direct));
        auto* full = findButton(variableCard(form, "pair_first"), "完整写入");
        QVERIFY(full);
        QVERIFY(full->isEnabled());
        QCOMPARE(full->minimumWidth(), 92);
        QCOMPARE(full->toolTip(), QStringLiteral("打开 CMD 130 的完整参数表单"));
        QVERIFY(hasKitToolTip(full));
        full->click();
    }
    QCOMPARE(commands.size(), 2);
    QCOMPARE(commands.first().first().toString(), fixture.command(130).id);
    QVERIFY(shown.log.sends.isEmpty());
}

void TestDdMenuFormWidget::directWriteEncodesTheEditor()
{
    Fixture fixture;
    fixture.addVariable(variable(16400, "damping_code"));
    fixture.addCommand(300, "write", 44, {16400}, {16400});
    fixture.build();
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    QSignalSpy messages(&form, &DdMenuFormWidget::messageRequested);
    form.showMenu(variableMenu({"damping_code"}), {}, true);

    auto* editor = variableCard(form, "damping_code")->findChild<FluentQt::LineEdit*>();
    auto* write = findButton(&form, "写入");
    // 42 in a one-byte field is 2A in hexadecimal, the single byte expected in the log.
    editor->setText("42");
    write->click();
    QCOMPARE(shown.log.sends.size(), 1);
    QCOMPARE(shown.log.sends.first().first.id, fixture.command(44).id);
    QCOMPARE(shown.log.sends.first().second, hex("2A"));
    QVERIFY(messages.isEmpty());

    editor->setText("abc");
    write->click();
    // The count is still 1, so a text the encoder refuses never reaches the send hook. The user
    // gets the encoder's own message instead.
    QCOMPARE(shown.log.sends.size(), 1);
    QCOMPARE(messages.size(), 1);
    QString expected;
    encodeHartRequestPayload(fixture.command(44).requestFields, {"abc"}, &expected);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(messages.first(), (QList<QVariant>{expected, true}));
}

void TestDdMenuFormWidget::readButtonSendsDefaultPayload()
{
    Fixture fixture;
    fixture.addVariable(variable(16400, "slot_value"));
    fixture.addVariable(variable(16401, "slot_index"));
    fixture.addCommand(300, "read", 9, {16401}, {16400});
    fixture.build();
    // This has to stand after build(), which fills the list, and before showMenu, when the form
    // asks for the commands. The request needs slot_index, which the menu does not show, so the
    // payload cannot come from an editor.
    fixture.commands.first().defaultPayload = hex("06");  // whatever the definition carries goes out
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    form.showMenu(variableMenu({"slot_value"}), {}, true);

    findButton(variableCard(form, "slot_value"), "读取")->click();
    QCOMPARE(shown.log.sends.size(), 1);
    QCOMPARE(shown.log.sends.first().first.id, fixture.command(9).id);
    QCOMPARE(shown.log.sends.first().second, hex("06"));
}

void TestDdMenuFormWidget::withoutLookupTheCardOnlyNamesTheVariable()
{
    Fixture fixture;
    DdObject object = variable(16400, "pv_unit");
    object.details->extra = "INTEGER";
    fixture.addVariable(object);
    fixture.addCommand(300, "read", 3, {}, {16400});
    fixture.build();
    QWidget dialog;
    DdMenuFormWidget form(&dialog);
    form.setCatalog(&fixture.catalog);
    form.showMenu(variableMenu({"pv_unit"}), {{3, {{"pv_unit", "5"}}}}, true);

    QWidget* card = variableCard(form, "pv_unit");
    QVERIFY(card);
    QVERIFY(card->findChildren<QPushButton*>().isEmpty());
    QVERIFY(findLabel(card, "pv_unit · INTEGER"));
    // CMD 3 does have a value for the variable, but only the lookup tells the form which commands
    // belong to it. Without one the value stays unseen.
    QCOMPARE(valueLineText(card), QStringLiteral("尚未读取"));
    // Buttons of hooks that were never installed do nothing.
    findButton(&form, "一键读取")->click();
    findButton(&form, "一键写入")->click();
}

// ---------------------------------------------------------------------------------------------
// The batch card
// ---------------------------------------------------------------------------------------------

void TestDdMenuFormWidget::batchButtons_data()
{
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("sessionActive");
    QTest::addColumn<QString>("readTip");
    QTest::addColumn<QString>("writeTip");

    const QString noSession = QStringLiteral("请先建立共享 HART 会话");
    // The lack of a session is reported first: both commands exist here, and the tool tips still
    // speak of the session.
    QTest::newRow("no session") << true << true << false << noSession << noSession;
    QTest::newRow("nothing to read or write") << false << false << true << "该菜单没有可执行的读取命令"
                                              << "该菜单没有可写变量";
    QTest::newRow("both") << true << true << true << "按命令去重后依次读取菜单全部变量"
                          << "保留回读字段并写入菜单当前值";
}

void TestDdMenuFormWidget::batchButtons()
{
    QFETCH(bool, readable);
    QFETCH(bool, writable);
    QFETCH(bool, sessionActive);
    QFETCH(QString, readTip);
    QFETCH(QString, writeTip);

    Fixture fixture;
    fixture.addVariable(variable(16400, "pv_unit"));
    // Each command is added only if its flag is set, so each button's state and tool tip can be
    // traced to one flag and the session.
    if (readable)
        fixture.addCommand(300, "read", 3, {}, {16400});
    if (writable)
        fixture.addCommand(301, "write", 44, {16400}, {16400});
    fixture.build();
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    form.showMenu(variableMenu({"pv_unit"}), {}, sessionActive);

    auto* card = qobject_cast<FluentQt::SimpleCardWidget*>(columnWidgets(form).first());
    QVERIFY(card);
    QCOMPARE(card->borderRadius(), 7);
    QCOMPARE(card->layout()->contentsMargins(), QMargins(10, 7, 10, 7));
    QVERIFY(findLabel(card, "菜单批量操作"));
    auto* read = findButton<FluentQt::PushButton>(card, "一键读取");
    auto* write = findButton<FluentQt::PrimaryPushButton>(card, "一键写入");
    QVERIFY(read && write);
    QCOMPARE(read->isEnabled(), sessionActive && readable);
    QCOMPARE(write->isEnabled(), sessionActive && writable);
    QCOMPARE(read->toolTip(), readTip);
    QCOMPARE(write->toolTip(), writeTip);
    QVERIFY(hasKitToolTip(read));
    QVERIFY(hasKitToolTip(write));
}

void TestDdMenuFormWidget::readBatchInCommandOrder()
{
    Fixture fixture;
    fixture.addVariable(variable(16400, "var_a"));
    fixture.addVariable(variable(16401, "var_b"));
    fixture.addVariable(variable(16402, "var_c"));
    fixture.addVariable(variable(16403, "var_d"));
    fixture.addVariable(variable(16404, "slot_index"));
    // CMD 48 answers with two of the four variables, so four cards lead to three requests. The
    // commands are added as 48, 3, 9 to show that the batch sorts them by number and follows
    // neither the catalog nor the menu.
    fixture.addCommand(300, "read", 48, {}, {16400, 16403});
    fixture.addCommand(301, "read", 3, {}, {16401});
    fixture.addCommand(302, "read", 9, {16404}, {16402});
    fixture.build();
    // CMD 9 was added last and is the last in the list. The payload given here lets the test see
    // that a batch read sends each command's default payload.
    fixture.commands.last().defaultPayload = hex("02");
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    form.showMenu(variableMenu({"var_a", "var_b", "var_c", "var_d"}), {}, true);

    findButton(&form, "一键读取")->click();
    QCOMPARE(shown.log.batches.size(), 1);
    const QList<DdMenuCommandRequest> requests = shown.log.batches.first().first;
    QCOMPARE(shown.log.batches.first().second, false);
    QCOMPARE(requestNumbers(requests), (QList<int>{3, 9, 48}));
    for (const DdMenuCommandRequest& request : requests)
        QCOMPARE(request.payload, request.command.defaultPayload);
    QCOMPARE(requests.at(1).payload, hex("02"));
}

void TestDdMenuFormWidget::writeBatchFillsFromEditorsAndStoredValues()
{
    // Command 130 writes four one-byte fields; the menu edits two of them.
    Fixture fixture;
    for (uint i = 0; i < 4; ++i)
        fixture.addVariable(variable(16400 + i, QStringLiteral("field_%1").arg(i)));
    fixture.addCommand(300, "read", 129, {}, {16400, 16401, 16402, 16403});
    fixture.addCommand(301, "write", 130, {16400, 16401, 16402, 16403}, {});
    fixture.build();
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    QSignalSpy messages(&form, &DdMenuFormWidget::messageRequested);
    // The stored values are 1 to 4, so a byte of the payload shows by itself which field it was
    // taken from.
    const ValueTable values = {{129, {{"field_0", "1"}, {"field_1", "2"}, {"field_2", "3"}, {"field_3", "4"}}}};
    form.showMenu(variableMenu({"field_1", "field_3"}), values, true);

    variableCard(form, "field_1")->findChild<FluentQt::LineEdit*>()->setText("17");
    variableCard(form, "field_3")->findChild<FluentQt::LineEdit*>()->clear();  // falls back to the value read
    findButton(&form, "一键写入")->click();

    QVERIFY(messages.isEmpty());
    QCOMPARE(shown.log.batches.size(), 1);
    QCOMPARE(shown.log.batches.first().second, true);
    const QList<DdMenuCommandRequest> requests = shown.log.batches.first().first;
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().command.id, fixture.command(130).id);
    // Byte by byte: 01 from the response, since field_0 is not on the menu; 11 for the 17 in the
    // editor; 03 from the response again; and 04, the value read, because the editor of field_3
    // was emptied.
    QCOMPARE(requests.first().payload, hex("01 11 03 04"));
}

void TestDdMenuFormWidget::writeBatchPrefersLowestCommandForStoredValues()
{
    // The field nobody edits was answered by two commands with different values: the response of
    // the lower command number fills it, however the table is ordered inside.
    Fixture fixture;
    fixture.addVariable(variable(16400, "edited"));
    fixture.addVariable(variable(16401, "kept"));
    fixture.addCommand(301, "write", 130, {16400, 16401}, {});
    fixture.build();
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;

    ValueTable values;
    // Commands 200 down to 3 each store their own number as the value. With so many entries added
    // in descending order, a form that took the first one it met in the hash would hardly hit the
    // lowest number by chance.
    for (int command = 200; command > 2; --command)
        values[command][QStringLiteral("kept")] = QString::number(command);
    values[3][QStringLiteral("kept")] = QString();  // an empty text is passed over
    form.showMenu(variableMenu({"edited"}), values, true);
    variableCard(form, "edited")->findChild<FluentQt::LineEdit*>()->setText("9");

    QString error;
    const QList<DdMenuCommandRequest> requests = form.buildWriteBatch(&error);
    QVERIFY(error.isEmpty());
    QCOMPARE(requests.size(), 1);
    // 09 comes from the editor. For the other field CMD 3 has only an empty text, so CMD 4 is the
    // lowest with a value and supplies 04.
    QCOMPARE(requests.first().payload, hex("09 04"));
    // The error pointer may be null when the caller does not want the text.
    QVERIFY(form.buildWriteBatch(nullptr).size() == 1);
}

void TestDdMenuFormWidget::writeBatchErrors_data()
{
    QTest::addColumn<QStringList>("menuVariables");
    QTest::addColumn<ValueTable>("values");
    QTest::addColumn<QString>("editorText");  // for field_a
    QTest::addColumn<int>("failingCommand");
    QTest::addColumn<int>("missingField");  // index into that command's request; -1: the encoder refuses

    // field_b is not on the menu and nothing was read for it, so the batch cannot fill it. The
    // expected index 1 is its place in the request of CMD 130.
    QTest::newRow("a field nobody edits and nothing read") << QStringList{"field_a"} << ValueTable{} << "5" << 130 << 1;
    QTest::newRow("an empty editor and nothing read")
        << QStringList{"field_a"} << ValueTable{{129, {{"field_b", "1"}}}} << "" << 130 << 0;
    QTest::newRow("the stored name differs in letter case")
        << QStringList{"field_a"} << ValueTable{{129, {{"Field_B", "1"}}}} << "5" << 130 << 1;
    // Both fields have a text here, but 300 does not fit into one byte, where 255 is the largest
    // number. The refusal comes from the encoder and not from the search for values.
    QTest::newRow("the encoder refuses the editor text")
        << QStringList{"field_a"} << ValueTable{{129, {{"field_b", "1"}}}} << "300" << 130 << -1;
    // CMD 130 could be built from 5 and 1, but field_d of CMD 140 has no value. The test wants an
    // empty result, so one failing command holds back the whole batch and nothing is written in
    // part.
    QTest::newRow("the first command builds, the second fails")
        << QStringList{"field_a", "field_c"} << ValueTable{{129, {{"field_b", "1"}}}} << "5" << 140 << 1;
}

void TestDdMenuFormWidget::writeBatchErrors()
{
    QFETCH(QStringList, menuVariables);
    QFETCH(ValueTable, values);
    QFETCH(QString, editorText);
    QFETCH(int, failingCommand);
    QFETCH(int, missingField);

    Fixture fixture;
    fixture.addVariable(variable(16400, "field_a"));
    fixture.addVariable(variable(16401, "field_b"));
    fixture.addVariable(variable(16402, "field_c"));
    fixture.addVariable(variable(16403, "field_d"));
    fixture.addCommand(301, "write", 130, {16400, 16401}, {});
    fixture.addCommand(302, "write", 140, {16402, 16403}, {});
    fixture.build();
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    QSignalSpy messages(&form, &DdMenuFormWidget::messageRequested);
    form.showMenu(variableMenu(menuVariables), values, true);
    variableCard(form, "field_a")->findChild<FluentQt::LineEdit*>()->setText(editorText);

    const QList<HartCommandField> fields = fixture.command(failingCommand).requestFields;
    QString error;
    if (missingField >= 0) {
        error = QStringLiteral("CMD %1 缺少字段 %2 的回读值；请先点击“一键读取”，收到响应后再写入。")
                    .arg(QString::number(failingCommand), fieldDisplayLabel(fields.at(missingField)));
    } else {
        // Only the row with the index -1 comes here. The texts are those the form should use for
        // CMD 130: the editor's text for field_a and the stored 1 for field_b.
        encodeHartRequestPayload(fields, {editorText, "1"}, &error);
        QVERIFY(!error.isEmpty());
        error = QStringLiteral("CMD %1：%2").arg(QString::number(failingCommand), error);
    }

    // The text is filled beforehand so that the comparison shows the call replacing it.
    QString built = QStringLiteral("stale");
    QVERIFY(form.buildWriteBatch(&built).isEmpty());
    QCOMPARE(built, error);
    findButton(&form, "一键写入")->click();
    QVERIFY(shown.log.batches.isEmpty());
    // One message after a direct call and a press: building the batch only returns its error, and
    // it is the button that reports it to the user.
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first(), (QList<QVariant>{error, true}));
}

void TestDdMenuFormWidget::writeBatchOfUnsendableCommandsOnly()
{
    Fixture fixture;
    fixture.addVariable(variable(16400, "pv_unit"));
    fixture.addCommand(300, "write", 44, {16400}, {16400}, false);
    fixture.build();
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    QSignalSpy messages(&form, &DdMenuFormWidget::messageRequested);
    form.showMenu(variableMenu({"pv_unit"}), {}, true);

    auto* write = findButton(&form, "一键写入");
    // A write command exists, so the button is enabled even though that command cannot be sent,
    // and the press explains it. The read button behaves differently: it is disabled when none of
    // its commands can be sent.
    QVERIFY(write->isEnabled());
    write->click();
    QVERIFY(shown.log.batches.isEmpty());
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first(), (QList<QVariant>{"该菜单没有可执行的写入命令。", true}));
}

void TestDdMenuFormWidget::writeBatchInCommandOrder()
{
    // Two variables of one command give one request with both editors; commands go out by number.
    Fixture fixture;
    fixture.addVariable(variable(16400, "var_a"));
    fixture.addVariable(variable(16401, "var_b"));
    fixture.addVariable(variable(16402, "var_c"));
    // The catalog has 140 before 35, and the menu names the variables from c to a, so neither
    // order can yield the expected result by accident.
    fixture.addCommand(300, "write", 140, {16402}, {});
    fixture.addCommand(301, "write", 35, {16400, 16401}, {});
    fixture.build();
    FormUnderTest shown(fixture);
    DdMenuFormWidget& form = shown.form;
    form.showMenu(variableMenu({"var_c", "var_b", "var_a"}), {}, true);
    variableCard(form, "var_a")->findChild<FluentQt::LineEdit*>()->setText("1");
    variableCard(form, "var_b")->findChild<FluentQt::LineEdit*>()->setText("2");
    variableCard(form, "var_c")->findChild<FluentQt::LineEdit*>()->setText("3");

    findButton(&form, "一键写入")->click();
    QCOMPARE(shown.log.batches.size(), 1);
    const QList<DdMenuCommandRequest> requests = shown.log.batches.first().first;
    QCOMPARE(requestNumbers(requests), (QList<int>{35, 140}));
    // The bytes follow the order of the fields in the request, var_a before var_b, although the
    // menu shows the two cards the other way round.
    QCOMPARE(requests.at(0).payload, hex("01 02"));
    QCOMPARE(requests.at(1).payload, hex("03"));
}

// Supplies main() with the application object that widgets need and runs the test class. The moc
// include after it is required because a class with Q_OBJECT is defined in a source file instead
// of a header.
QTEST_MAIN(TestDdMenuFormWidget)
#include "test_dd_menu_form_widget.moc"
