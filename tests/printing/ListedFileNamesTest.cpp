#include "browserqt/MyLeftTreeView.h"

#include "support/PtBuilder.h"
#include "support/TempFolder.h"

#include <QDir>

#include <gtest/gtest.h>

namespace tarvell::browser {
namespace {

QString Path(const tarvell::test::TempFolder& folder) {
    return QString::fromStdString(folder / "").chopped(1);
}

// The names the print settings list are the tree's leaves, in the tree's order.
TEST(ListedFileNames, WalksTheTreesLeavesInOrder) {
    tarvell::test::TempFolder dir;
    for (const char* name : {"P10.pt", "p2.PT", "P1.pt", "notes.txt"})
        tarvell::test::PtBuilder{}.WriteTo(dir / name);
    MyLeftTreeView view;
    EXPECT_TRUE(view.ListedFileNames().isEmpty()) << "no tree yet";

    view.FillTree(Path(dir));
    EXPECT_EQ(view.ListedFileNames(), (QStringList{"P1.pt", "p2.PT", "P10.pt"}));

    // A folder without measurement files leaves the root item alone, a leaf itself.
    tarvell::test::TempFolder empty;
    view.Tree()->Model()->Clear();
    view.FillTree(Path(empty));
    EXPECT_EQ(view.ListedFileNames(), QStringList{QDir(Path(empty)).dirName()});
}

} // namespace
} // namespace tarvell::browser
