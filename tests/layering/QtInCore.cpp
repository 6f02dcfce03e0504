// Compiled as the Qt-free core is compiled: with TARVELL_TRY_QT defined it must fail to build,
// without it it must build, which shows the failure comes from the Qt include alone.
#include "data/FileData.h"

#ifdef TARVELL_TRY_QT
#include <QtCore/QString>
#endif

int main() {
    tarvell::data::FileData record;
    return record.sampleCount;
}
