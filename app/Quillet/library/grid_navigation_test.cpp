/*
 * Checks GridNavigation::target with a table of moves in one fixed grid shape, and then with
 * shapes at the lower limits. The function keeps no state, so the cases do not depend on each
 * other and can be added in any order.
 */
#include "app/Quillet/library/grid_navigation.hpp"

#include <gtest/gtest.h>

namespace quillet::app {
namespace {

// One case of the table: the key, the current card and the number of cards go in, `expected` comes
// out, and `what` is printed when the case fails.
struct Move {
    const char* what;
    int key;
    int current;
    int count;
    int expected;
};

// A grid of 4 columns that shows 3 rows: 10 cards fill two rows and half of a third.
TEST(GridNavigation, KeysMoveAsInAnIconView) {
    constexpr int columns = 4;
    constexpr int pageRows = 3;
    // A page is 3 * 4 = 12 cards here, so Page Down leads from 1 to 13 and Page Up from 30 to 18.
    // The paging cases use 40 cards where a whole page must fit.
    const Move moves[] = {
        {"left", Qt::Key_Left, 5, 10, 4},
        {"left from a row's start goes to the row above", Qt::Key_Left, 4, 10, 3},
        {"left at the first card stays", Qt::Key_Left, 0, 10, 0},
        {"right", Qt::Key_Right, 5, 10, 6},
        {"right from a row's end goes to the row below", Qt::Key_Right, 3, 10, 4},
        {"right at the last card stays", Qt::Key_Right, 9, 10, 9},
        {"up", Qt::Key_Up, 6, 10, 2},
        {"up in the first row stays", Qt::Key_Up, 2, 10, 2},
        {"down", Qt::Key_Down, 2, 10, 6},
        {"down above an empty place of a short last row goes to the last card", Qt::Key_Down, 7, 10,
         9},
        {"down in the last row stays", Qt::Key_Down, 8, 10, 8},
        {"page down moves the rows shown", Qt::Key_PageDown, 1, 40, 13},
        {"page down near the end goes to the last card", Qt::Key_PageDown, 5, 10, 9},
        {"page up moves the rows shown", Qt::Key_PageUp, 30, 40, 18},
        {"page up near the top keeps the column in the first row", Qt::Key_PageUp, 6, 40, 2},
        {"home", Qt::Key_Home, 7, 10, 0},
        {"end", Qt::Key_End, 2, 10, 9},
        {"no current card: an arrow starts at the first", Qt::Key_Down, -1, 10, 0},
        {"no current card: end goes to the last", Qt::Key_End, -1, 10, 9},
        {"a current card beyond a shortened list starts anew", Qt::Key_Right, 12, 10, 0},
        {"an empty grid", Qt::Key_Down, -1, 0, -1},
        {"a key that does not move", Qt::Key_Return, 3, 10, -1},
        {"a letter", Qt::Key_A, 3, 10, -1},
    };
    for (const Move& move : moves)
        EXPECT_EQ(GridNavigation::target(move.key, move.current, move.count, columns, pageRows),
                  move.expected)
            << move.what;
}

TEST(GridNavigation, OneColumnAndNoWholeRowInView) {
    // In a single column each card is a row of its own, so Down is a step of one.
    EXPECT_EQ(GridNavigation::target(Qt::Key_Down, 0, 3, 1, 0), 1);
    // Zero columns and zero page rows both count as 1, so a page is one card and the move goes
    // from 0 to 1.
    EXPECT_EQ(GridNavigation::target(Qt::Key_PageDown, 0, 3, 0, 0), 1);
}

}  // namespace
}  // namespace quillet::app
