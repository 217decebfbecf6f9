#pragma once

// One DD menu as a form: a column of cards and buttons, one per item of the menu that can be
// rendered, under a card that reads or writes the whole menu at once. A variable gets a card with
// its current value, an editor and read and write buttons; a sub-menu, a METHOD or a DD container
// gets a button that asks the owner to navigate, run or open it. The form never talks to the
// device: single commands and batches go to hooks its owner installs, navigation wishes and
// messages go out as signals.
//
// A menu of more than kItemsPerPage items is shown a page of that many items at a time, with a
// row of page buttons above and below the items; the batch card still reads and writes every
// variable of the menu, and a variable's editor value lives on while its card is on another page.
//
// Typical owner set-up, once, before the first menu is shown:
//
//     form->setCatalog(&catalog);
//     form->setVariableCommandLookup([](const QString& variable) { return commandsCarrying(variable); });
//     form->setSendHandler([](const HartCommandDefinition& command, const QByteArray& payload) { ... });
//     form->setBatchSendHandler([](const QList<DdMenuCommandRequest>& requests, bool write) { ... });
//     form->setMethodValidations(&validations);            // shared with the owner's METHOD checks
//     connect(form, &DdMenuFormWidget::menuRequested, ...);   // and the four other signals
//     form->showMenu(menu, responseTextCache, transportOpen);

#include "dd_catalog.h"
#include "dd_menu_command_request.h"
#include "dd_method_validation.h"
#include "hart_command.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

class QVBoxLayout;

namespace FluentQt {
class CaptionLabel;
class PushButton;
}

struct DdMenuFormCommandChoices;
struct DdMenuFormFieldIndex;

class DdMenuFormWidget : public QWidget
{
    Q_OBJECT

public:
    // The items of a menu shown at once; a longer menu is shown a page of this many at a time.
    // Menus as devices ship them (tens to a few hundred items) show whole.
    static constexpr int kItemsPerPage = 250;
    // Characters of METHOD bodies whose verdict one page build may work out: a page of huge
    // METHODs must not hold the window while each is checked. A card whose verdict is not known
    // yet and does not fit says so; the run checks its body. Real METHODs are a few kilobytes, so
    // a page of close to a hundred of them is checked whole, in about a quarter of a second.
    static constexpr qsizetype kValidatedCharactersPerPage = 256 * 1024;

    // One editable variable of the menu on show: the write command chosen for it, the request
    // field of that command that carries it, its editor on the variable's card (a kit ComboBox, a
    // kit LineEdit or a DdBitFieldEditor) and the value text the card shows as current (empty:
    // none read). The editor belongs to the card; it is null while the card is on another page,
    // and the pointer is valid only until the next clear() or change of page.
    struct WriteBinding
    {
        QString variableName;
        HartCommandDefinition command;
        HartCommandField field;
        QWidget* editor = nullptr;
        QString value;
    };

    // The commands that carry a DD variable, by the variable's name.
    using VariableCommandLookup = std::function<QList<HartCommandDefinition>(const QString& variableName)>;
    // Sends one command with its payload; the form ignores the result.
    using SendHandler = std::function<bool(const HartCommandDefinition& command, const QByteArray& payload)>;
    // Starts a menu batch: the requests in the order they go out, false for a read, true for a write.
    using BatchSendHandler = std::function<void(const QList<DdMenuCommandRequest>& requests, bool write)>;

    // Empty and hidden until a menu is shown.
    explicit DdMenuFormWidget(QWidget* parent = nullptr);
    ~DdMenuFormWidget() override;

    // The catalog (not owned) and the hooks; none of them re-renders the menu on show.
    void setCatalog(const DdCatalog* catalog);
    void setVariableCommandLookup(VariableCommandLookup lookup);
    void setSendHandler(SendHandler handler);
    void setBatchSendHandler(BatchSendHandler handler);
    // The verdicts on METHOD bodies the METHOD cards use (not owned; null: the form's own, which
    // forgets them with the catalog).
    void setMethodValidations(const DdMethodValidations* validations);

    // Renders the menu from scratch: the batch card, then one widget per item of kind "menu",
    // "method", "variable", "collection", "array" or "edit-display" (exact spelling) in menu order,
    // those of the current page only when the menu has more than kItemsPerPage of them. `values`
    // is the value text of every decoded response field by command number and field name;
    // `sessionActive` tells whether the HART link can be used now. Without a catalog or for a
    // menu without a name the form stays empty and hidden. A redraw of the same menu stays on its
    // page; another menu starts on the first.
    void showMenu(const DdMenu& menu, const QHash<int, QHash<QString, QString>>& values, bool sessionActive);
    // Empties the form (the widgets go with the next pass of the event loop) and hides it.
    void clear();

    // The pages of the menu on show (1 for a menu that shows whole, 0 for none) and the page
    // shown, counted from 0. showPage shows another page of the same menu (clamped); the cards
    // of the page left go with the next pass of the event loop.
    int pageCount() const;
    int currentPage() const;
    void showPage(int page);

    // What the user has typed or chosen in an editor and not yet written survives the next
    // showing of the same menu (a redraw after a read, a session or profile change) and a turn of
    // its pages: the editor comes back with the user's value instead of the value read, and a
    // batch write takes it also while the card is on another page. Showing another menu starts
    // from the values again. The owner lets go of the typed values of the variables a response
    // has just supplied, so that the value read shows, or of all of them when the device changes.
    void forgetTypedValues(const QStringList& variableNames);
    void forgetTypedValues();

    // The text an editor stands for: the current item's data of a ComboBox as a signed 32-bit
    // decimal ("0" without data), the text of a LineEdit as typed, the raw value of a
    // DdBitFieldEditor in decimal; empty for any other widget.
    QString inputValue(QWidget* editor) const;

    // The requests of a menu write: one per distinct sendable write command of the bindings,
    // ascending command number (equal numbers by command id), each request field filled from the
    // menu's editor for it (for a card on another page: what its editor would hold) or else from
    // the value last read for a field of that exact name (the responses of lower command numbers
    // first). Linear in the bindings and the fields. On failure an empty list and the reason in
    // `*error` (which may be null); on success `*error` is cleared.
    QList<DdMenuCommandRequest> buildWriteBatch(QString* error) const;

    // The request fields the form has indexed by name since it was made (for the tests and the
    // benchmarks): the fields of each write record once per catalog.
    qint64 indexedRequestFields() const { return indexedFields; }

signals:
    // Show the sub-menu of that name.
    void menuRequested(const QString& name);
    // Open the DD item of that kind ("collection", "array" or "edit-display") and name.
    void objectRequested(const QString& kind, const QString& name);
    // Run the METHOD of that name.
    void methodRequested(const QString& name);
    // Open the full request form of the command with that id.
    void commandRequested(const QString& commandId);
    // A line for the owner's log; the form sends only errors.
    void messageRequested(const QString& message, bool error);

private:
    // One item of the menu on show that gets a widget, and the index of its write binding (-1:
    // none).
    struct ShownItem
    {
        DdMenuItem item;
        int binding = -1;
    };

    // The page buttons and the text between them; one row above the items and one below.
    struct Pager
    {
        QWidget* row = nullptr;
        FluentQt::CaptionLabel* label = nullptr;
        FluentQt::PushButton* previous = nullptr;
        FluentQt::PushButton* next = nullptr;
    };

    // Records made from a list's data and kept by its address (the record holds the list, so the
    // address stays the list's): those of the menu on show, and those of the menu shown before,
    // which a redraw of the same menu (a completed frame, a selection) takes over instead of
    // working them out again. What neither menu used is let go of when the next menu is shown.
    template <typename Record>
    struct KeptByData
    {
        QHash<const void*, std::shared_ptr<const Record>> current;
        QHash<const void*, std::shared_ptr<const Record>> previous;

        std::shared_ptr<const Record>& slot(const void* data)
        {
            std::shared_ptr<const Record>& kept = current[data];
            if (!kept) {
                const auto before = previous.constFind(data);
                if (before != previous.cend())
                    kept = *before;
            }
            return kept;
        }
        void startNextShow() { previous = std::exchange(current, {}); }
        void reset()
        {
            current.clear();
            previous.clear();
        }
    };

    // What each related-command list offers the variables it is the list of, by the list's data,
    // and the request fields of each write record by name, by the field list's data
    // (dd_menu_form_variable_card.cpp): a variable then costs about one lookup per record. The
    // records' field lists are the catalog's (the aliases of a record share one), so each is
    // indexed once while the catalog stays.
    KeptByData<DdMenuFormCommandChoices> commandChoices;
    QHash<const void*, std::shared_ptr<const DdMenuFormFieldIndex>> fieldIndexes;
    qint64 indexedFields = 0;
    const DdMenuFormCommandChoices& commandChoicesFor(const QString& variableName);
    std::shared_ptr<const DdMenuFormFieldIndex> requestFieldIndex(const QList<HartCommandField>& fields);

    // Registers a variable of the menu for the batch card: its sendable read command, and its
    // write binding, whose index goes to `shown`.
    void registerVariable(ShownItem* shown, const QHash<int, QHash<QString, QString>>& values);
    // The widgets of one item; null for a kind that is not rendered.
    QWidget* addVariable(const DdMenuItem& item, const QHash<int, QHash<QString, QString>>& values, bool sessionActive,
                         WriteBinding* binding);
    QWidget* addMethod(const DdMenuItem& item, bool sessionActive);
    QWidget* addSubmenu(const DdMenuItem& item);
    QWidget* addObjectLink(const DdMenuItem& item);
    QWidget* addItem(ShownItem* shown);
    void addBatchActions(bool sessionActive);
    Pager addPager(const QString& objectName);
    // Builds the widgets of the current page below the upper page row and sets the page rows.
    void buildPage();
    // Takes out the widgets of the current page (deleted later) and lets go of their editors.
    void dropPage();
    void updatePagers();
    // Keeps what the user enters in the editor of that variable for the next showing.
    void watchTypedValue(const QString& variableName, QWidget* editor);
    // What a binding's editor holds, or would hold when its card is on another page.
    QString bindingInput(const WriteBinding& binding) const;

    // The requests of a menu read: every registered read command once, ascending command number
    // (equal numbers by command id), each with its default payload.
    QList<DdMenuCommandRequest> buildReadBatch() const;
    void startReadBatch();
    void startWriteBatch();

    const DdCatalog* catalog = nullptr;
    VariableCommandLookup variableCommandLookup;
    SendHandler sendHandler;
    BatchSendHandler batchSendHandler;
    QHash<QString, HartCommandDefinition> sendableReadCommands;
    QList<WriteBinding> writeBindings;
    QHash<int, QHash<QString, QString>> menuValues;
    DdMethodValidations ownMethodValidations;
    const DdMethodValidations* methodValidations = &ownMethodValidations;
    // The menu on show: its items that get a widget, whether the link could be used, the page
    // shown, the page rows and the widgets of that page.
    QList<ShownItem> shownItems;
    bool shownSessionActive = false;
    int shownPage = 0;
    Pager upperPager;
    Pager lowerPager;
    QList<QWidget*> pageWidgets;
    // Characters of METHOD bodies the page being built may still check.
    qsizetype validationBudget = 0;
    // The user's editor values (as inputValue reads them) by variable name, and the menu they
    // belong to (its revision and name).
    QHash<QString, QString> typedValues;
    QString typedValuesMenu;
    QVBoxLayout* formLayout = nullptr;
};
