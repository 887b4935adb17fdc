#pragma once

#include <QList>
#include <QString>

namespace limu::test {

// The shared reference data: LIMU_SHARED_DATA, else the folder beside the repository.
QString SharedDataFolder();

// A saved item page of the shared data and what stands in it.
struct SavedItemPage {
    const char* row; // the test row's name
    QString file;    // relative to SharedDataFolder()
    QString categoryId;
    QString title; // null where the saved text holds none
};

// The saved desktop pages of the marketplace and the mall, and a page configuration excerpt.
QList<SavedItemPage> SavedDesktopItemPages();

} // namespace limu::test
