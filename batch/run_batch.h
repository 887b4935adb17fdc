#pragma once

namespace limu {

struct Session;
class MainWindow;

// "导入网址查询": asks for a list file, queries every item address in it and hands the
// results table to the user. The busy panel shows how far the run is and lets the user stop
// it after the current item; the rows written so far are shown as at a normal end.
void RunBatch(Session& session, MainWindow& window);

} // namespace limu
