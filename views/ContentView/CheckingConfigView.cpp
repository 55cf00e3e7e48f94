/*
 * Puts a spinner and then a caption into the inherited frame, with nothing to update later.
 */
#include "ContentView/CheckingConfigView.h"

#include "kit/Spinner.h"

#include <QLabel>

namespace mt {

CheckingConfigView::CheckingConfigView(QWidget *parent) : PaneStateFrame(parent)
{
    addCentred(new Spinner(Spinner::Regular, this));
    addCentred(plainLabel(tr("Checking configuration…"), TextStyle::SystemRegular, Palette::Role::Secondary, this));
}

} // namespace mt
