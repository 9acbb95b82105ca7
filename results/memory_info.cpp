// The memory display of the "Informacje" tab, from the stored MemoryInfo.
#include <QLabel>
#include <QPushButton>

#include "results/MemoryInfo.h"
#include "shell/vt_cmd.h"

namespace vt {

void TVtConfMainForm::ShowMemoryInfo(bool showFields, bool setButton) {
    if (showFields)
        for (QLabel *l : {Label32, Label33, Label42, Label47}) l->setVisible(true);
    const MemoryTexts t = memoryTexts(StoredMemoryInfo);
    Label31->setText(QString::fromStdString(t.status));
    Label42->setText(QString::fromStdString(t.fileSystem));
    if (setButton) Button1->setEnabled(t.formatAllowed);
    Label47->setText(QString::fromStdString(t.size));
}

}  // namespace vt
