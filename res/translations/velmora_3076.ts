<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_HK" sourcelanguage="en_US">
<context>
    <name></name>
    <message id="IDS_101">
        <extracomment>About item of the window menu</extracomment>
        <source>About Velmora(&amp;A)...</source>
        <translation>關於 Velmora(&amp;A)...</translation>
    </message>
    <message id="IDS_102">
        <extracomment>toolbar: Export</extracomment>
        <source>Export</source>
        <translation>導出</translation>
    </message>
    <message id="IDS_103">
        <extracomment>toolbar: Import file; start of the import status</extracomment>
        <source>Import file</source>
        <translation>導入文件</translation>
    </message>
    <message id="IDS_104">
        <extracomment>toolbar: write the goods to the scale</extracomment>
        <source>Wr. Goods</source>
        <translation>下載物料</translation>
    </message>
    <message id="IDS_105">
        <extracomment>toolbar: read the goods from the scale</extracomment>
        <source>Rd. Goods</source>
        <translation>讀物料</translation>
    </message>
    <message id="IDS_106">
        <extracomment>toolbar: read the sales data</extracomment>
        <source>Rd. Data</source>
        <translation>讀數據</translation>
    </message>
    <message id="IDS_107">
        <extracomment>toolbar: Language (written in the other script on purpose)</extracomment>
        <source>语言</source>
        <translation>Language</translation>
    </message>
    <message id="IDS_108">
        <extracomment>status after a transfer succeeded</extracomment>
        <source>Success</source>
        <translation>成功</translation>
    </message>
    <message id="IDS_109">
        <extracomment>end of a failure status</extracomment>
        <source>Fail</source>
        <translation>失敗</translation>
    </message>
    <message id="IDS_110">
        <extracomment>toolbar: read the variables</extracomment>
        <source>Rd. variable</source>
        <translation>讀變量</translation>
    </message>
    <message id="IDS_111">
        <extracomment>toolbar: write the variables</extracomment>
        <source>Wr. variable</source>
        <translation>下載變量</translation>
    </message>
    <message id="IDS_112">
        <extracomment>window caption</extracomment>
        <source>Velmora</source>
        <translation>Velmora</translation>
    </message>
    <message id="IDS_113">
        <extracomment>toolbar: delete the selected row</extracomment>
        <source>Delete</source>
        <translation>刪除</translation>
    </message>
    <message id="IDS_114">
        <extracomment>message when no row is selected</extracomment>
        <source>Unselected</source>
        <translation>未選中行</translation>
    </message>
    <message id="IDS_115">
        <extracomment>start of the serial failure status</extracomment>
        <source>Open serial port</source>
        <translation>打開串口</translation>
    </message>
    <message id="IDS_116">
        <extracomment>start of the network failure status</extracomment>
        <source>Connect scale</source>
        <translation>連接電子秤</translation>
    </message>
    <message id="IDS_117">
        <extracomment>toolbar: delete the selected goods on the scale</extracomment>
        <source>Scale Del.</source>
        <translation>遠程刪除</translation>
    </message>
    <message id="IDS_118">
        <extracomment>toolbar: read the goods column names</extracomment>
        <source>Goods Format</source>
        <translation>物料格式</translation>
    </message>
    <message id="IDS_119">
        <extracomment>Export popup: export with number cells</extracomment>
        <source>Export(Number)</source>
        <translation>導出(數)</translation>
    </message>
    <message id="IDS_401">
        <extracomment>why a goods file could not be read or written (EmptyFile); shown in the status tooltip</extracomment>
        <source>The file is empty</source>
        <translation>檔案是空的</translation>
    </message>
    <message id="IDS_402">
        <extracomment>why a goods file could not be read or written (NotText); shown in the status tooltip</extracomment>
        <source>The file is not a text file</source>
        <translation>不是文字檔</translation>
    </message>
    <message id="IDS_403">
        <extracomment>why a goods file could not be read or written (Unreadable); shown in the status tooltip</extracomment>
        <source>The file cannot be read</source>
        <translation>檔案無法讀取</translation>
    </message>
    <message id="IDS_404">
        <extracomment>why a goods file could not be read or written (TooLarge); shown in the status tooltip</extracomment>
        <source>The table is too large to import (at most 8,000,000 cells)</source>
        <translation>表格太大，無法導入（最多 8,000,000 個儲存格）</translation>
    </message>
    <message id="IDS_411">
        <extracomment>why a goods file could not be read or written (DiskFull); shown in the status tooltip</extracomment>
        <source>The disk is full</source>
        <translation>磁碟已滿</translation>
    </message>
    <message id="IDS_412">
        <extracomment>why a goods file could not be read or written (NoPermission); shown in the status tooltip</extracomment>
        <source>No permission to write</source>
        <translation>沒有寫入權限</translation>
    </message>
    <message id="IDS_413">
        <extracomment>why a goods file could not be read or written (WriteProtected); shown in the status tooltip</extracomment>
        <source>The file is read-only</source>
        <translation>檔案是唯讀的</translation>
    </message>
    <message id="IDS_414">
        <extracomment>why a goods file could not be read or written (FileTooLarge); shown in the status tooltip</extracomment>
        <source>The file would be larger than the system allows</source>
        <translation>檔案超過了系統允許的大小</translation>
    </message>
    <message id="IDS_415">
        <extracomment>why a goods file could not be read or written (NoFolder); shown in the status tooltip</extracomment>
        <source>The folder does not exist</source>
        <translation>資料夾不存在</translation>
    </message>
    <message id="IDS_416">
        <extracomment>why a goods file could not be read or written (WriteFailed); shown in the status tooltip</extracomment>
        <source>The file cannot be written</source>
        <translation>無法寫入檔案</translation>
    </message>
    <message id="IDS_501">
        <extracomment>asked when the window is closed while a transfer runs</extracomment>
        <source>A transfer with the scale is running. Stop it and close the window?</source>
        <translation>正在與電子秤傳輸數據。要停止傳輸並關閉窗口嗎？</translation>
    </message>
    <message id="IDS_502">
        <extracomment>asked when a language is chosen while a transfer runs</extracomment>
        <source>A transfer with the scale is running. Stop it and change the language?</source>
        <translation>正在與電子秤傳輸數據。要停止傳輸並切換語言嗎？</translation>
    </message>
    <message id="IDS_503">
        <extracomment>asked when the window is closed with changes not written to the scale</extracomment>
        <source>The table has changes that were not written to the scale. Close the window anyway?</source>
        <translation>表格中有尚未下載到電子秤的修改。仍要關閉窗口嗎？</translation>
    </message>
    <message id="IDS_600">
        <extracomment>a failure and its reason, joined</extracomment>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message id="IDS_601">
        <extracomment>status while the TCP connection to the scale is made (%1: address:port)</extracomment>
        <source>Connecting to %1...</source>
        <translation>正在連接 %1...</translation>
    </message>
    <message id="IDS_602">
        <extracomment>status while the serial device opens (%1: its path)</extracomment>
        <source>Opening %1...</source>
        <translation>正在打開 %1...</translation>
    </message>
    <message id="IDS_603">
        <extracomment>the Continue button while a connection is made: gives it up</extracomment>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message id="IDS_611">
        <extracomment>why the connection failed: nothing listens on the scale's port</extracomment>
        <source>refused</source>
        <translation>連接被拒絕</translation>
    </message>
    <message id="IDS_612">
        <extracomment>why the connection failed: no answer within the connect time-out (%1: seconds)</extracomment>
        <source>no answer within %1 s</source>
        <translation>%1 秒內無應答</translation>
    </message>
    <message id="IDS_613">
        <extracomment>why the connection failed: the system knows no way to the address</extracomment>
        <source>no route to host</source>
        <translation>無法到達該地址</translation>
    </message>
    <message id="IDS_614">
        <extracomment>why the connection failed: the host name does not resolve</extracomment>
        <source>name not found</source>
        <translation>找不到該主機名</translation>
    </message>
    <message id="IDS_615">
        <extracomment>why the connection failed: the operator stopped it</extracomment>
        <source>stopped</source>
        <translation>已停止</translation>
    </message>
</context>
</TS>
