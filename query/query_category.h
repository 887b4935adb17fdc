#pragma once

namespace limu {

struct Session;
class MainWindow;

// The single query behind "查询类目": the address in Text2 to the item's title in Label2 and
// its category path in Label3. A bad address only gets its message; every other run ends
// with the window idle again, and a page that cannot be had leaves both lines as they were.
void QueryCategory(Session& session, MainWindow& window);

} // namespace limu
