/*
 * Computes the index a key leads to from plain numbers, without state: cards are numbered row by
 * row, so a row up or down is a step of `columns`.
 */
#include "app/Quillet/library/grid_navigation.hpp"

#include <algorithm>

namespace quillet::app {

int GridNavigation::target(int key, int current, int count, int columns, int pageRows) {
    if (count <= 0) return -1;
    // At least 1, as the row and column arithmetic below divides by it.
    columns = std::max(1, columns);
    const int last = count - 1;
    const int page = std::max(1, pageRows) * columns;
    const bool moves = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up ||
                       key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
                       key == Qt::Key_Home || key == Qt::Key_End;
    if (!moves) return -1;
    // The current index can be out of range, for example 12 after the list shrank to 10 cards.
    if (current < 0 || current > last) return key == Qt::Key_End ? last : 0;
    switch (key) {
        case Qt::Key_Left:
            return std::max(0, current - 1);
        case Qt::Key_Right:
            return std::min(last, current + 1);
        case Qt::Key_Up:
            return current >= columns ? current - columns : current;
        // With 10 cards in 4 columns, card 7 is in row 1 and the last in row 2, so it moves to
        // min(9, 11) = 9; card 8 is in row 2 and stays.
        case Qt::Key_Down:
            // From a row above a short last row, where nothing is below: the last card.
            return current / columns < last / columns ? std::min(last, current + columns) : current;
        case Qt::Key_PageUp:
            // With a page of 12 and 4 columns, card 6 goes to 6 % 4 = 2.
            return current >= page ? current - page : current % columns;
        case Qt::Key_PageDown:
            return std::min(last, current + page);
        case Qt::Key_Home:
            return 0;
        // Only End gets here, as other keys were turned away above.
        default:
            return last;
    }
}

}  // namespace quillet::app
