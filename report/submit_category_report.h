#pragma once

namespace limu {

struct Session;
class MainWindow;

// "提交错误类目": tells the report site that the category shown for an item is missing
// (Option1) or wrong, with the category id the item's page shows now. The address is Text1's,
// or the current query's (Text2) while Text1 still shows its hint. Ends with a message.
void SubmitCategoryReport(Session& session, MainWindow& window);

} // namespace limu
