#pragma once

#include <QObject>
#include <QString>

// The first child widget of type W below root whose text() is exactly text, or nullptr: how a user
// finds a button or a label on screen.
template <typename W>
W* findChildWithText(const QObject* root, const QString& text)
{
    const QList<W*> children = root->findChildren<W*>();
    for (W* child : children) {
        if (child->text() == text)
            return child;
    }
    return nullptr;
}
