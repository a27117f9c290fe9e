<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en_US">
<context>
    <name></name>
    <message id="IDS_101">
        <extracomment>About item of the window menu</extracomment>
        <source>About Velmora(&amp;A)...</source>
        <translation>关于 Velmora(&amp;A)...</translation>
    </message>
    <message id="IDS_102">
        <extracomment>toolbar: Export</extracomment>
        <source>Export</source>
        <translation>导出</translation>
    </message>
    <message id="IDS_103">
        <extracomment>toolbar: Import file; start of the import status</extracomment>
        <source>Import file</source>
        <translation>导入文件</translation>
    </message>
    <message id="IDS_104">
        <extracomment>toolbar: write the goods to the scale</extracomment>
        <source>Wr. Goods</source>
        <translation>下载物料</translation>
    </message>
    <message id="IDS_105">
        <extracomment>toolbar: read the goods from the scale</extracomment>
        <source>Rd. Goods</source>
        <translation>读物料</translation>
    </message>
    <message id="IDS_106">
        <extracomment>toolbar: read the sales data</extracomment>
        <source>Rd. Data</source>
        <translation>读数据</translation>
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
        <translation>失败</translation>
    </message>
    <message id="IDS_110">
        <extracomment>toolbar: read the variables</extracomment>
        <source>Rd. variable</source>
        <translation>读变量</translation>
    </message>
    <message id="IDS_111">
        <extracomment>toolbar: write the variables</extracomment>
        <source>Wr. variable</source>
        <translation>下载变量</translation>
    </message>
    <message id="IDS_112">
        <extracomment>window caption</extracomment>
        <source>Velmora</source>
        <translation>Velmora</translation>
    </message>
    <message id="IDS_113">
        <extracomment>toolbar: delete the selected row</extracomment>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message id="IDS_114">
        <extracomment>message when no row is selected</extracomment>
        <source>Unselected</source>
        <translation>未选中行</translation>
    </message>
    <message id="IDS_115">
        <extracomment>start of the serial failure status</extracomment>
        <source>Open serial port</source>
        <translation>打开串口</translation>
    </message>
    <message id="IDS_116">
        <extracomment>start of the network failure status</extracomment>
        <source>Connect scale</source>
        <translation>连接电子秤</translation>
    </message>
    <message id="IDS_117">
        <extracomment>toolbar: delete the selected goods on the scale</extracomment>
        <source>Scale Del.</source>
        <translation>远程删除</translation>
    </message>
    <message id="IDS_118">
        <extracomment>toolbar: read the goods column names</extracomment>
        <source>Goods Format</source>
        <translation>物料格式</translation>
    </message>
    <message id="IDS_119">
        <extracomment>Export popup: export with number cells</extracomment>
        <source>Export(Number)</source>
        <translation>导出(数)</translation>
    </message>
    <message id="IDS_120">
        <extracomment>toolbar: open the Scales window (the list of scales, sending to many)</extracomment>
        <source>Scales</source>
        <translation>秤列表</translation>
    </message>
    <message id="IDS_401">
        <extracomment>why a goods file could not be read or written (EmptyFile); shown in the status tooltip</extracomment>
        <source>The file is empty</source>
        <translation>文件是空的</translation>
    </message>
    <message id="IDS_402">
        <extracomment>why a goods file could not be read or written (NotText); shown in the status tooltip</extracomment>
        <source>The file is not a text file</source>
        <translation>不是文本文件</translation>
    </message>
    <message id="IDS_403">
        <extracomment>why a goods file could not be read or written (Unreadable); shown in the status tooltip</extracomment>
        <source>The file cannot be read</source>
        <translation>文件无法读取</translation>
    </message>
    <message id="IDS_404">
        <extracomment>why a goods file could not be read or written (TooLarge); shown in the status tooltip</extracomment>
        <source>The table is too large to import (at most 8,000,000 cells)</source>
        <translation>表格太大，无法导入（最多 8,000,000 个单元格）</translation>
    </message>
    <message id="IDS_411">
        <extracomment>why a goods file could not be read or written (DiskFull); shown in the status tooltip</extracomment>
        <source>The disk is full</source>
        <translation>磁盘已满</translation>
    </message>
    <message id="IDS_412">
        <extracomment>why a goods file could not be read or written (NoPermission); shown in the status tooltip</extracomment>
        <source>No permission to write</source>
        <translation>没有写入权限</translation>
    </message>
    <message id="IDS_413">
        <extracomment>why a goods file could not be read or written (WriteProtected); shown in the status tooltip</extracomment>
        <source>The file is read-only</source>
        <translation>文件是只读的</translation>
    </message>
    <message id="IDS_414">
        <extracomment>why a goods file could not be read or written (FileTooLarge); shown in the status tooltip</extracomment>
        <source>The file would be larger than the system allows</source>
        <translation>文件超过了系统允许的大小</translation>
    </message>
    <message id="IDS_415">
        <extracomment>why a goods file could not be read or written (NoFolder); shown in the status tooltip</extracomment>
        <source>The folder does not exist</source>
        <translation>文件夹不存在</translation>
    </message>
    <message id="IDS_416">
        <extracomment>why a goods file could not be read or written (WriteFailed); shown in the status tooltip</extracomment>
        <source>The file cannot be written</source>
        <translation>无法写入文件</translation>
    </message>
    <message id="IDS_501">
        <extracomment>asked when the window is closed while a transfer runs</extracomment>
        <source>A transfer with the scale is running. Stop it and close the window?</source>
        <translation>正在与电子秤传输数据。要停止传输并关闭窗口吗？</translation>
    </message>
    <message id="IDS_502">
        <extracomment>asked when a language is chosen while a transfer runs</extracomment>
        <source>A transfer with the scale is running. Stop it and change the language?</source>
        <translation>正在与电子秤传输数据。要停止传输并切换语言吗？</translation>
    </message>
    <message id="IDS_503">
        <extracomment>asked when the window is closed with changes not written to the scale</extracomment>
        <source>The table has changes that were not written to the scale. Close the window anyway?</source>
        <translation>表格中有尚未下载到电子秤的修改。仍要关闭窗口吗？</translation>
    </message>
    <message id="IDS_600">
        <extracomment>a failure and its reason, joined</extracomment>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message id="IDS_601">
        <extracomment>status while the TCP connection to the scale is made (%1: address:port)</extracomment>
        <source>Connecting to %1...</source>
        <translation>正在连接 %1...</translation>
    </message>
    <message id="IDS_602">
        <extracomment>status while the serial device opens (%1: its path)</extracomment>
        <source>Opening %1...</source>
        <translation>正在打开 %1...</translation>
    </message>
    <message id="IDS_603">
        <extracomment>the Continue button while a connection is made: gives it up</extracomment>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message id="IDS_611">
        <extracomment>why the connection failed: nothing listens on the scale's port</extracomment>
        <source>refused</source>
        <translation>连接被拒绝</translation>
    </message>
    <message id="IDS_612">
        <extracomment>why the connection failed: no answer within the connect time-out (%1: seconds)</extracomment>
        <source>no answer within %1 s</source>
        <translation>%1 秒内无应答</translation>
    </message>
    <message id="IDS_613">
        <extracomment>why the connection failed: the system knows no way to the address</extracomment>
        <source>no route to host</source>
        <translation>无法到达该地址</translation>
    </message>
    <message id="IDS_614">
        <extracomment>why the connection failed: the host name does not resolve</extracomment>
        <source>name not found</source>
        <translation>找不到该主机名</translation>
    </message>
    <message id="IDS_615">
        <extracomment>why the connection failed: the operator stopped it</extracomment>
        <source>stopped</source>
        <translation>已停止</translation>
    </message>
    <message id="IDS_700">
        <extracomment>Scales window: its title</extracomment>
        <source>Scales</source>
        <translation>秤列表</translation>
    </message>
    <message id="IDS_701">
        <extracomment>Scales window: the tab of the list of scales</extracomment>
        <source>Scales</source>
        <translation>秤列表</translation>
    </message>
    <message id="IDS_702">
        <extracomment>Scales window: the tab of the transfer log</extracomment>
        <source>History</source>
        <translation>历史记录</translation>
    </message>
    <message id="IDS_710">
        <extracomment>Scales window: column of the scale's name</extracomment>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message id="IDS_711">
        <extracomment>Scales window: column of the scale's group (department, price zone)</extracomment>
        <source>Group</source>
        <translation>分组</translation>
    </message>
    <message id="IDS_712">
        <extracomment>Scales window: column of the link, net or serial</extracomment>
        <source>Link</source>
        <translation>连接</translation>
    </message>
    <message id="IDS_713">
        <extracomment>Scales window: column of the IPv4 address, host name or serial device</extracomment>
        <source>Address or device</source>
        <translation>地址或设备</translation>
    </message>
    <message id="IDS_714">
        <extracomment>Scales window: column of the TCP port or the baud rate</extracomment>
        <source>Port or baud</source>
        <translation>端口或波特率</translation>
    </message>
    <message id="IDS_715">
        <extracomment>Scales window: column of the progress bar</extracomment>
        <source>Progress</source>
        <translation>进度</translation>
    </message>
    <message id="IDS_716">
        <extracomment>Scales window: column of the result of the last action</extracomment>
        <source>Result</source>
        <translation>结果</translation>
    </message>
    <message id="IDS_717">
        <extracomment>Scales window: column of the records moved</extracomment>
        <source>Records</source>
        <translation>记录数</translation>
    </message>
    <message id="IDS_718">
        <extracomment>Scales window: column of the seconds taken</extracomment>
        <source>Seconds</source>
        <translation>秒</translation>
    </message>
    <message id="IDS_719">
        <extracomment>Scales window: column of the reason of a failure</extracomment>
        <source>Reason</source>
        <translation>原因</translation>
    </message>
    <message id="IDS_720">
        <extracomment>Scales window: button that adds a row to the list</extracomment>
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message id="IDS_721">
        <extracomment>Scales window: button that removes the chosen rows</extracomment>
        <source>Remove</source>
        <translation>删除</translation>
    </message>
    <message id="IDS_722">
        <extracomment>Scales window: button that takes the last change of the list back</extracomment>
        <source>Undo</source>
        <translation>撤销</translation>
    </message>
    <message id="IDS_723">
        <extracomment>Scales window: button that makes an undone change again</extracomment>
        <source>Redo</source>
        <translation>重做</translation>
    </message>
    <message id="IDS_724">
        <extracomment>Scales window: button that opens another list</extracomment>
        <source>Open...</source>
        <translation>打开...</translation>
    </message>
    <message id="IDS_725">
        <extracomment>Scales window: button that saves the list under another name</extracomment>
        <source>Save As...</source>
        <translation>另存为...</translation>
    </message>
    <message id="IDS_726">
        <extracomment>Scales window: button that adds the scales the main window's Search found</extracomment>
        <source>Add found scales</source>
        <translation>添加搜索到的秤</translation>
    </message>
    <message id="IDS_727">
        <extracomment>Scales window: label of the group filter</extracomment>
        <source>Check group:</source>
        <translation>勾选分组:</translation>
    </message>
    <message id="IDS_728">
        <extracomment>Scales window: group filter entry that checks every scale</extracomment>
        <source>All scales</source>
        <translation>全部秤</translation>
    </message>
    <message id="IDS_729">
        <extracomment>Scales window: group filter entry that unchecks every scale</extracomment>
        <source>None</source>
        <translation>不选</translation>
    </message>
    <message id="IDS_730">
        <extracomment>Scales window: send the main window's goods table to the checked scales</extracomment>
        <source>Write goods</source>
        <translation>下载物料</translation>
    </message>
    <message id="IDS_731">
        <extracomment>Scales window: send the main window's variables table to the checked scales</extracomment>
        <source>Write variables</source>
        <translation>下载变量</translation>
    </message>
    <message id="IDS_732">
        <extracomment>Scales window: compare the main window's goods table with each checked scale</extracomment>
        <source>Compare goods</source>
        <translation>比较物料</translation>
    </message>
    <message id="IDS_733">
        <extracomment>Scales window: bring each checked scale exactly in line with the main window's goods table</extracomment>
        <source>Sync goods</source>
        <translation>同步物料</translation>
    </message>
    <message id="IDS_734">
        <extracomment>Scales window: read the goods of the chosen scale into the main window</extracomment>
        <source>Read goods</source>
        <translation>读物料</translation>
    </message>
    <message id="IDS_735">
        <extracomment>Scales window: stop every scale's transfer</extracomment>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message id="IDS_736">
        <extracomment>Scales window: copy the results as tab-separated text</extracomment>
        <source>Copy results</source>
        <translation>复制结果</translation>
    </message>
    <message id="IDS_737">
        <extracomment>Scales window: save the results to a workbook</extracomment>
        <source>Export results</source>
        <translation>导出结果</translation>
    </message>
    <message id="IDS_740">
        <extracomment>Scales window result: the table and the scale are the same</extracomment>
        <source>equal</source>
        <translation>一致</translation>
    </message>
    <message id="IDS_741">
        <extracomment>Scales window result: %1 records differ between the table and the scale</extracomment>
        <source>%1 differ</source>
        <translation>%1 条不同</translation>
    </message>
    <message id="IDS_742">
        <extracomment>Scales window result: the transfer was stopped</extracomment>
        <source>interrupted</source>
        <translation>已中断</translation>
    </message>
    <message id="IDS_743">
        <extracomment>Scales window result: waiting for its turn</extracomment>
        <source>waiting</source>
        <translation>等待</translation>
    </message>
    <message id="IDS_750">
        <extracomment>Scales window: asked before a sync deletes records; %1 the count, %2 the scales and their counts</extracomment>
        <source>Sync goods will delete %1 records that the table does not hold: %2. Go on?</source>
        <translation>同步物料将删除表格中没有的 %1 条记录: %2。继续吗?</translation>
    </message>
    <message id="IDS_751">
        <extracomment>Scales window: asked when it is closed while it sends</extracomment>
        <source>The Scales window is sending to the scales. Stop and close it?</source>
        <translation>秤列表窗口正在向秤发送。停止并关闭吗?</translation>
    </message>
    <message id="IDS_752">
        <extracomment>asked when the program is closed while the Scales window sends</extracomment>
        <source>The Scales window is sending to the scales. Stop it and close the program?</source>
        <translation>秤列表窗口正在向秤发送。停止并退出程序吗?</translation>
    </message>
    <message id="IDS_753">
        <extracomment>Scales window: Read goods needs one chosen row</extracomment>
        <source>Choose the one scale to read from.</source>
        <translation>请选择要读取的一台秤。</translation>
    </message>
    <message id="IDS_754">
        <extracomment>Scales window: asked before Read goods replaces a table with unwritten changes</extracomment>
        <source>The table has changes that were not written to the scale. Replace it with the scale's goods?</source>
        <translation>表格中有未下载到秤的修改。用秤的物料替换它吗?</translation>
    </message>
    <message id="IDS_755">
        <extracomment>Scales window: the list file could not be read; the problem follows</extracomment>
        <source>The list of scales cannot be used:</source>
        <translation>秤列表无法使用:</translation>
    </message>
    <message id="IDS_756">
        <extracomment>Scales window: an edit of the list was refused; the reason follows</extracomment>
        <source>The cell was not changed:</source>
        <translation>单元格未修改:</translation>
    </message>
    <message id="IDS_757">
        <extracomment>Scales window: the list could not be saved; the reason follows</extracomment>
        <source>The list of scales could not be saved:</source>
        <translation>秤列表无法保存:</translation>
    </message>
    <message id="IDS_758">
        <extracomment>Scales window: an action with no scale checked</extracomment>
        <source>Check the scales to send to first.</source>
        <translation>请先勾选要发送的秤。</translation>
    </message>
    <message id="IDS_759">
        <extracomment>Scales window: Write goods while the main table is no goods table</extracomment>
        <source>The main window's table is not a goods table.</source>
        <translation>主窗口的表格不是物料表。</translation>
    </message>
    <message id="IDS_760">
        <extracomment>Scales window: Write variables while the main table is no variables table</extracomment>
        <source>The main window's table is not a variables table.</source>
        <translation>主窗口的表格不是变量表。</translation>
    </message>
    <message id="IDS_761">
        <extracomment>Scales window: the main window is busy with a transfer of its own</extracomment>
        <source>The main window is busy with a transfer.</source>
        <translation>主窗口正在传输。</translation>
    </message>
    <message id="IDS_770">
        <extracomment>History: column of the time</extracomment>
        <source>Time</source>
        <translation>时间</translation>
    </message>
    <message id="IDS_771">
        <extracomment>History: column of the scale</extracomment>
        <source>Scale</source>
        <translation>秤</translation>
    </message>
    <message id="IDS_772">
        <extracomment>History: column of the command</extracomment>
        <source>Command</source>
        <translation>命令</translation>
    </message>
    <message id="IDS_773">
        <extracomment>History: filter entry for every scale, command or result</extracomment>
        <source>All</source>
        <translation>全部</translation>
    </message>
    <message id="IDS_774">
        <extracomment>History: result of a transfer that worked</extracomment>
        <source>done</source>
        <translation>完成</translation>
    </message>
    <message id="IDS_775">
        <extracomment>History: result of a transfer that failed</extracomment>
        <source>failed</source>
        <translation>失败</translation>
    </message>
    <message id="IDS_776">
        <extracomment>History: label of the first day shown</extracomment>
        <source>From:</source>
        <translation>从:</translation>
    </message>
    <message id="IDS_777">
        <extracomment>History: label of the last day shown</extracomment>
        <source>To:</source>
        <translation>到:</translation>
    </message>
    <message id="IDS_778">
        <extracomment>History: button that reads the log again</extracomment>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message id="IDS_780">
        <extracomment>Differences window: its title; %1 the scale</extracomment>
        <source>Differences: %1</source>
        <translation>差异: %1</translation>
    </message>
    <message id="IDS_781">
        <extracomment>Differences: a record the scale holds and the table lacks</extracomment>
        <source>on the scale only</source>
        <translation>仅在秤上</translation>
    </message>
    <message id="IDS_782">
        <extracomment>Differences: a record the table holds and the scale lacks</extracomment>
        <source>in the table only</source>
        <translation>仅在表格中</translation>
    </message>
    <message id="IDS_783">
        <extracomment>Differences: a record both hold with a field that differs</extracomment>
        <source>differs</source>
        <translation>不同</translation>
    </message>
    <message id="IDS_784">
        <extracomment>Differences: column of the record's key</extracomment>
        <source>Key</source>
        <translation>编号</translation>
    </message>
    <message id="IDS_785">
        <extracomment>Differences: column of the kind of difference</extracomment>
        <source>Difference</source>
        <translation>差异</translation>
    </message>
    <message id="IDS_786">
        <extracomment>Differences: column of the fields that differ</extracomment>
        <source>Fields</source>
        <translation>字段</translation>
    </message>
    <message id="IDS_787">
        <extracomment>Differences: a difference in the column titles</extracomment>
        <source>column titles</source>
        <translation>列标题</translation>
    </message>
    <message id="IDS_902">
        <extracomment>status after "Fail %d: " when a goods read got another record under a key it already held</extracomment>
        <source>The scale&apos;s table changed during the read</source>
        <translation>读取期间电子秤的表已改变</translation>
    </message>
    <message id="IDS_903">
        <extracomment>status while a read runs, with the records that have arrived so far</extracomment>
        <source>Reading... %1 records</source>
        <translation>正在读取…… %1 条记录</translation>
    </message>
</context>
</TS>
