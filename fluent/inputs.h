#pragma once

#include "fluent_global.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

class QAction;

namespace FluentQt {

// A single-line edit on a rounded surface with an underline that turns accent on focus and red
// in the error state.
class LineEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(bool error READ isError WRITE setError)

public:
    explicit LineEdit(QWidget* parent = nullptr);

    void setError(bool error);
    bool isError() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool errorState = false;
};

// A LineEdit with a search glyph; searchRequested() on Return or a click on the glyph.
class SearchLineEdit : public LineEdit
{
    Q_OBJECT

public:
    explicit SearchLineEdit(QWidget* parent = nullptr);

    QAction* searchAction() const;

signals:
    void searchRequested(const QString& text);

private:
    QAction* search = nullptr;
};

// A QComboBox with the kit's look. The first item added to an empty box becomes current, even
// with a placeholder text set; with the current index -1 the placeholder text shows.
class ComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit ComboBox(QWidget* parent = nullptr);

    using QComboBox::addItem;
    void addItem(const QString& text, const QIcon& icon, const QVariant& userData = QVariant());

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool takingKitFont = false;
};

// A QPlainTextEdit on a rounded surface. The font is the kit's unless the caller sets another.
class PlainTextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit PlainTextEdit(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};

} // namespace FluentQt
