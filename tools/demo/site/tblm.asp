<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>栎目下载</title>
</head>
<body>
<h1>栎目查询淘宝商品类目 — 下载</h1>
<p>当前版本：2.4。这是演示数据服务器的下载页（示例数据），这里没有安装包；请从项目源码构建：scripts/run.sh。</p>
<p>Download page of the demo data server (sample data): build the program from source instead.</p>
</body>
</html>
