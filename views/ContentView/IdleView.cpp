/*
 * Adds a large symbol and then one line of text to the inherited frame; both stay fixed once
 * built.
 */
#include "ContentView/IdleView.h"

#include "kit/SymbolView.h"

#include <QLabel>

namespace mt {

IdleView::IdleView(QWidget *parent) : PaneStateFrame(parent)
{
    addCentred(new SymbolView(QStringLiteral("cloud.fill"), 64, Palette::Role::Secondary, this));
    addCentred(plainLabel(tr("Select a cloud provider to scan"), TextStyle::Title2, Palette::Role::Secondary, this));
}

} // namespace mt
