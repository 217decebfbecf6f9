// The batch card of the menu form: one request per distinct command to read the whole menu, or
// to write its editors' values together with the values last read for the other fields.

#include "dd_menu_form_widget.h"

#include "buttons.h"
#include "cards.h"
#include "fluent_ui_helpers.h"
#include "labels.h"

#include <QHBoxLayout>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The order requests go out in: ascending command number, equal numbers by command id, so that
// the same menu always gives the same sequence.
void sortForSending(QList<HartCommandDefinition>* commands)
{
    // The list comes from a hash or from binding order and std::sort is not stable, so the id
    // tie-break is what fixes the order of equal numbers: 3/b, 1/c, 3/a become 1/c, 3/a, 3/b.
    std::sort(commands->begin(), commands->end(), [](const HartCommandDefinition& a, const HartCommandDefinition& b) {
        if (a.commandNumber != b.commandNumber)
            return a.commandNumber < b.commandNumber;
        return a.id < b.id;
    });
}

// The value last read for each field name (exact): the first non-empty text among the
// responses, lower command numbers first.
QHash<QString, QString> storedFieldValues(const QHash<int, QHash<QString, QString>>& values)
{
    // A QHash yields its keys in no fixed order; without the sort, which response counts as first
    // could vary between runs.
    QList<int> commandOrder = values.keys();
    std::sort(commandOrder.begin(), commandOrder.end());
    QHash<QString, QString> stored;
    for (const int command : std::as_const(commandOrder)) {
        const QHash<QString, QString>& fields = values.find(command).value();
        for (auto field = fields.cbegin(); field != fields.cend(); ++field) {
            // An empty text does not claim the name, so a later command can still supply it: with
            // "" from command 1, "4.2" from 3 and "5.0" from 9, the field keeps "4.2".
            if (!field.value().isEmpty() && !stored.contains(field.key()))
                stored.insert(field.key(), field.value());
        }
    }
    return stored;
}

// A field name as the comparison ignoring letter case sees it: every code point folded.
QString foldedName(const QString& name)
{
    // Folding works on whole code points because a character outside the basic plane is two
    // QChars, and neither half could be folded alone.
    QList<uint> points = name.toUcs4();
    for (uint& point : points)
        point = QChar::toCaseFolded(char32_t(point));
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size());
}

} // namespace

// The variables have to be registered before this call: the buttons' states and tooltips are taken
// here from the read commands and write bindings collected so far.
void DdMenuFormWidget::addBatchActions(bool sessionActive)
{
    auto* card = new FluentQt::SimpleCardWidget(this);
    card->setBorderRadius(7);
    card->vBoxLayout()->setContentsMargins(10, 7, 10, 7);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new FluentQt::StrongBodyLabel(QStringLiteral("菜单批量操作"), card), 1);
    auto* readButton = new FluentQt::PushButton(QStringLiteral("一键读取"), card);
    auto* writeButton = new FluentQt::PrimaryPushButton(QStringLiteral("一键写入"), card);
    row->addWidget(readButton);
    row->addWidget(writeButton);
    card->vBoxLayout()->addLayout(row);

    if (!sessionActive) {
        const QString noSession = QStringLiteral("请先建立共享 HART 会话");
        readButton->setEnabled(false);
        readButton->setToolTip(noSession);
        writeButton->setEnabled(false);
        writeButton->setToolTip(noSession);
    } else {
        readButton->setEnabled(!sendableReadCommands.isEmpty());
        readButton->setToolTip(sendableReadCommands.isEmpty() ? QStringLiteral("该菜单没有可执行的读取命令")
                                                              : QStringLiteral("按命令去重后依次读取菜单全部变量"));
        // Bindings may also hold commands that are not sendable, so an enabled button can still
        // end in the message buildWriteBatch gives when nothing can be sent.
        writeButton->setEnabled(!writeBindings.isEmpty());
        writeButton->setToolTip(writeBindings.isEmpty() ? QStringLiteral("该菜单没有可写变量")
                                                        : QStringLiteral("保留回读字段并写入菜单当前值"));
    }
    FluentUi::installFluentToolTip(readButton);
    FluentUi::installFluentToolTip(writeButton);
    connect(readButton, &QPushButton::clicked, this, &DdMenuFormWidget::startReadBatch);
    connect(writeButton, &QPushButton::clicked, this, &DdMenuFormWidget::startWriteBatch);

    // Index 0 puts the card above whatever the form layout already holds.
    formLayout->insertWidget(0, card);
}

QList<DdMenuCommandRequest> DdMenuFormWidget::buildReadBatch() const
{
    // The hash is keyed by command id, so variables sharing a read command yield a single request.
    QList<HartCommandDefinition> commands = sendableReadCommands.values();
    sortForSending(&commands);
    QList<DdMenuCommandRequest> requests;
    requests.reserve(commands.size());
    for (const HartCommandDefinition& command : std::as_const(commands))
        requests.append(DdMenuCommandRequest{command, command.defaultPayload});
    return requests;
}

void DdMenuFormWidget::startReadBatch()
{
    // Calling a local copy keeps the callable alive even if the member is replaced while it runs.
    const BatchSendHandler handler = batchSendHandler;
    if (handler)
        handler(buildReadBatch(), false);
}

void DdMenuFormWidget::startWriteBatch()
{
    const BatchSendHandler handler = batchSendHandler;
    if (!handler)
        return;
    QString error;
    const QList<DdMenuCommandRequest> requests = buildWriteBatch(&error);
    // An error means that nothing is sent, not even the requests that could be built before the
    // failing one.
    if (!error.isEmpty()) {
        emit messageRequested(error, true);
        return;
    }
    handler(requests, true);
}

// Builds all requests or none. Each field takes its text from the bound editor first, then from
// the last responses; a field with neither fails the whole batch, so a default is never sent
// silently for a value that was not read.
QList<DdMenuCommandRequest> DdMenuFormWidget::buildWriteBatch(QString* error) const
{
    if (error)
        error->clear();
    // Returning a fresh empty list drops any requests already built.
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return QList<DdMenuCommandRequest>();
    };

    // Several variables can be bound to one command; three bindings of the same command id give
    // one request that carries all three inputs.
    QList<HartCommandDefinition> commands;
    QSet<QString> seen;
    for (const WriteBinding& binding : writeBindings) {
        if (!binding.command.sendable || seen.contains(binding.command.id))
            continue;
        seen.insert(binding.command.id);
        commands.append(binding.command);
    }
    sortForSending(&commands);

    // The first binding of each command and field name (ignoring case), found in one pass.
    QHash<QString, QHash<QString, qsizetype>> firstBinding;
    for (qsizetype i = 0; i < writeBindings.size(); ++i) {
        const WriteBinding& binding = writeBindings.at(i);
        // The index operator creates the inner hash on a command's first binding.
        QHash<QString, qsizetype>& fields = firstBinding[binding.command.id];
        const QString field = foldedName(binding.field.name);
        if (!fields.contains(field))
            fields.insert(field, i);
    }
    // The stored values are gathered at most once, and only when some field has no input of its
    // own.
    QHash<QString, QString> stored;
    bool storedKnown = false;

    QList<DdMenuCommandRequest> requests;
    for (const HartCommandDefinition& command : std::as_const(commands)) {
        const QHash<QString, qsizetype> bound = firstBinding.value(command.id);
        QList<QString> texts;
        texts.reserve(command.requestFields.size());
        // For fields A, B and C with only B bound and "100" in its editor, B gets "100" while A
        // and C get the values last read.
        for (const HartCommandField& field : command.requestFields) {
            QString text;
            // The folded name finds the candidate quickly; the comparison that follows has the
            // final say on whether the names match.
            const auto binding = bound.constFind(foldedName(field.name));
            if (binding != bound.cend()
                && writeBindings.at(binding.value()).field.name.compare(field.name, Qt::CaseInsensitive) == 0)
                text = bindingInput(writeBindings.at(binding.value()));
            if (text.isEmpty()) {
                if (!storedKnown) {
                    stored = storedFieldValues(menuValues);
                    storedKnown = true;
                }
                // Unlike the binding lookup, this one is case-sensitive: a response's "pv" does
                // not fill a field named "PV".
                text = stored.value(field.name);
            }
            if (text.isEmpty()) {
                return fail(QStringLiteral("CMD %1 缺少字段 %2 的回读值；请先点击“一键读取”，收到响应后再写入。")
                                .arg(QString::number(command.commandNumber), fieldDisplayLabel(field)));
            }
            texts.append(text);
        }

        QString encodingError;
        // The texts stand in the order of the request fields, one for each, since every field
        // either appended one or ended the batch.
        const QByteArray payload = encodeHartRequestPayload(command.requestFields, texts, &encodingError);
        if (!encodingError.isEmpty())
            return fail(QStringLiteral("CMD %1：%2").arg(QString::number(command.commandNumber), encodingError));
        requests.append(DdMenuCommandRequest{command, payload});
    }

    // Reached with an empty list only when no binding has a sendable command, so an empty result
    // always comes with an error text.
    if (requests.isEmpty())
        return fail(QStringLiteral("该菜单没有可执行的写入命令。"));
    return requests;
}
