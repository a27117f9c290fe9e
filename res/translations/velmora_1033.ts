<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name></name>
    <message id="IDS_101">
        <extracomment>About item of the window menu</extracomment>
        <source>About Velmora(&amp;A)...</source>
        <translation>About Velmora(&amp;A)...</translation>
    </message>
    <message id="IDS_102">
        <extracomment>toolbar: Export</extracomment>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message id="IDS_103">
        <extracomment>toolbar: Import file; start of the import status</extracomment>
        <source>Import file</source>
        <translation>Import file</translation>
    </message>
    <message id="IDS_104">
        <extracomment>toolbar: write the goods to the scale</extracomment>
        <source>Wr. Goods</source>
        <translation>Wr. Goods</translation>
    </message>
    <message id="IDS_105">
        <extracomment>toolbar: read the goods from the scale</extracomment>
        <source>Rd. Goods</source>
        <translation>Rd. Goods</translation>
    </message>
    <message id="IDS_106">
        <extracomment>toolbar: read the sales data</extracomment>
        <source>Rd. Data</source>
        <translation>Rd. Data</translation>
    </message>
    <message id="IDS_107">
        <extracomment>toolbar: Language (written in the other script on purpose)</extracomment>
        <source>语言</source>
        <translation>语言</translation>
    </message>
    <message id="IDS_108">
        <extracomment>status after a transfer succeeded</extracomment>
        <source>Success</source>
        <translation>Success</translation>
    </message>
    <message id="IDS_109">
        <extracomment>end of a failure status</extracomment>
        <source>Fail</source>
        <translation>Fail</translation>
    </message>
    <message id="IDS_110">
        <extracomment>toolbar: read the variables</extracomment>
        <source>Rd. variable</source>
        <translation>Rd. variable</translation>
    </message>
    <message id="IDS_111">
        <extracomment>toolbar: write the variables</extracomment>
        <source>Wr. variable</source>
        <translation>Wr. variable</translation>
    </message>
    <message id="IDS_112">
        <extracomment>window caption</extracomment>
        <source>Velmora</source>
        <translation>Velmora</translation>
    </message>
    <message id="IDS_113">
        <extracomment>toolbar: delete the selected row</extracomment>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message id="IDS_114">
        <extracomment>message when no row is selected</extracomment>
        <source>Unselected</source>
        <translation>Unselected</translation>
    </message>
    <message id="IDS_115">
        <extracomment>start of the serial failure status</extracomment>
        <source>Open serial port</source>
        <translation>Open serial port</translation>
    </message>
    <message id="IDS_116">
        <extracomment>start of the network failure status</extracomment>
        <source>Connect scale</source>
        <translation>Connect scale</translation>
    </message>
    <message id="IDS_117">
        <extracomment>toolbar: delete the selected goods on the scale</extracomment>
        <source>Scale Del.</source>
        <translation>Scale Del.</translation>
    </message>
    <message id="IDS_118">
        <extracomment>toolbar: read the goods column names</extracomment>
        <source>Goods Format</source>
        <translation>Goods Format</translation>
    </message>
    <message id="IDS_119">
        <extracomment>Export popup: export with number cells</extracomment>
        <source>Export(Number)</source>
        <translation>Export(Number)</translation>
    </message>
    <message id="IDS_120">
        <extracomment>toolbar: open the Scales window (the list of scales, sending to many)</extracomment>
        <source>Scales</source>
        <translation>Scales</translation>
    </message>
    <message id="IDS_401">
        <extracomment>why a goods file could not be read or written (EmptyFile); shown in the status tooltip</extracomment>
        <source>The file is empty</source>
        <translation>The file is empty</translation>
    </message>
    <message id="IDS_402">
        <extracomment>why a goods file could not be read or written (NotText); shown in the status tooltip</extracomment>
        <source>The file is not a text file</source>
        <translation>The file is not a text file</translation>
    </message>
    <message id="IDS_403">
        <extracomment>why a goods file could not be read or written (Unreadable); shown in the status tooltip</extracomment>
        <source>The file cannot be read</source>
        <translation>The file cannot be read</translation>
    </message>
    <message id="IDS_404">
        <extracomment>why a goods file could not be read or written (TooLarge); shown in the status tooltip</extracomment>
        <source>The table is too large to import (at most 8,000,000 cells)</source>
        <translation>The table is too large to import (at most 8,000,000 cells)</translation>
    </message>
    <message id="IDS_411">
        <extracomment>why a goods file could not be read or written (DiskFull); shown in the status tooltip</extracomment>
        <source>The disk is full</source>
        <translation>The disk is full</translation>
    </message>
    <message id="IDS_412">
        <extracomment>why a goods file could not be read or written (NoPermission); shown in the status tooltip</extracomment>
        <source>No permission to write</source>
        <translation>No permission to write</translation>
    </message>
    <message id="IDS_413">
        <extracomment>why a goods file could not be read or written (WriteProtected); shown in the status tooltip</extracomment>
        <source>The file is read-only</source>
        <translation>The file is read-only</translation>
    </message>
    <message id="IDS_414">
        <extracomment>why a goods file could not be read or written (FileTooLarge); shown in the status tooltip</extracomment>
        <source>The file would be larger than the system allows</source>
        <translation>The file would be larger than the system allows</translation>
    </message>
    <message id="IDS_415">
        <extracomment>why a goods file could not be read or written (NoFolder); shown in the status tooltip</extracomment>
        <source>The folder does not exist</source>
        <translation>The folder does not exist</translation>
    </message>
    <message id="IDS_416">
        <extracomment>why a goods file could not be read or written (WriteFailed); shown in the status tooltip</extracomment>
        <source>The file cannot be written</source>
        <translation>The file cannot be written</translation>
    </message>
    <message id="IDS_501">
        <extracomment>asked when the window is closed while a transfer runs</extracomment>
        <source>A transfer with the scale is running. Stop it and close the window?</source>
        <translation>A transfer with the scale is running. Stop it and close the window?</translation>
    </message>
    <message id="IDS_502">
        <extracomment>asked when a language is chosen while a transfer runs</extracomment>
        <source>A transfer with the scale is running. Stop it and change the language?</source>
        <translation>A transfer with the scale is running. Stop it and change the language?</translation>
    </message>
    <message id="IDS_503">
        <extracomment>asked when the window is closed with changes not written to the scale</extracomment>
        <source>The table has changes that were not written to the scale. Close the window anyway?</source>
        <translation>The table has changes that were not written to the scale. Close the window anyway?</translation>
    </message>
    <message id="IDS_600">
        <extracomment>a failure and its reason, joined</extracomment>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message id="IDS_601">
        <extracomment>status while the TCP connection to the scale is made (%1: address:port)</extracomment>
        <source>Connecting to %1...</source>
        <translation>Connecting to %1...</translation>
    </message>
    <message id="IDS_602">
        <extracomment>status while the serial device opens (%1: its path)</extracomment>
        <source>Opening %1...</source>
        <translation>Opening %1...</translation>
    </message>
    <message id="IDS_603">
        <extracomment>the Continue button while a connection is made: gives it up</extracomment>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message id="IDS_611">
        <extracomment>why the connection failed: nothing listens on the scale's port</extracomment>
        <source>refused</source>
        <translation>refused</translation>
    </message>
    <message id="IDS_612">
        <extracomment>why the connection failed: no answer within the connect time-out (%1: seconds)</extracomment>
        <source>no answer within %1 s</source>
        <translation>no answer within %1 s</translation>
    </message>
    <message id="IDS_613">
        <extracomment>why the connection failed: the system knows no way to the address</extracomment>
        <source>no route to host</source>
        <translation>no route to host</translation>
    </message>
    <message id="IDS_614">
        <extracomment>why the connection failed: the host name does not resolve</extracomment>
        <source>name not found</source>
        <translation>name not found</translation>
    </message>
    <message id="IDS_615">
        <extracomment>why the connection failed: the operator stopped it</extracomment>
        <source>stopped</source>
        <translation>stopped</translation>
    </message>
    <message id="IDS_700">
        <extracomment>Scales window: its title</extracomment>
        <source>Scales</source>
        <translation>Scales</translation>
    </message>
    <message id="IDS_701">
        <extracomment>Scales window: the tab of the list of scales</extracomment>
        <source>Scales</source>
        <translation>Scales</translation>
    </message>
    <message id="IDS_702">
        <extracomment>Scales window: the tab of the transfer log</extracomment>
        <source>History</source>
        <translation>History</translation>
    </message>
    <message id="IDS_710">
        <extracomment>Scales window: column of the scale's name</extracomment>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message id="IDS_711">
        <extracomment>Scales window: column of the scale's group (department, price zone)</extracomment>
        <source>Group</source>
        <translation>Group</translation>
    </message>
    <message id="IDS_712">
        <extracomment>Scales window: column of the link, net or serial</extracomment>
        <source>Link</source>
        <translation>Link</translation>
    </message>
    <message id="IDS_713">
        <extracomment>Scales window: column of the IPv4 address, host name or serial device</extracomment>
        <source>Address or device</source>
        <translation>Address or device</translation>
    </message>
    <message id="IDS_714">
        <extracomment>Scales window: column of the TCP port or the baud rate</extracomment>
        <source>Port or baud</source>
        <translation>Port or baud</translation>
    </message>
    <message id="IDS_715">
        <extracomment>Scales window: column of the progress bar</extracomment>
        <source>Progress</source>
        <translation>Progress</translation>
    </message>
    <message id="IDS_716">
        <extracomment>Scales window: column of the result of the last action</extracomment>
        <source>Result</source>
        <translation>Result</translation>
    </message>
    <message id="IDS_717">
        <extracomment>Scales window: column of the records moved</extracomment>
        <source>Records</source>
        <translation>Records</translation>
    </message>
    <message id="IDS_718">
        <extracomment>Scales window: column of the seconds taken</extracomment>
        <source>Seconds</source>
        <translation>Seconds</translation>
    </message>
    <message id="IDS_719">
        <extracomment>Scales window: column of the reason of a failure</extracomment>
        <source>Reason</source>
        <translation>Reason</translation>
    </message>
    <message id="IDS_720">
        <extracomment>Scales window: button that adds a row to the list</extracomment>
        <source>Add</source>
        <translation>Add</translation>
    </message>
    <message id="IDS_721">
        <extracomment>Scales window: button that removes the chosen rows</extracomment>
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message id="IDS_722">
        <extracomment>Scales window: button that takes the last change of the list back</extracomment>
        <source>Undo</source>
        <translation>Undo</translation>
    </message>
    <message id="IDS_723">
        <extracomment>Scales window: button that makes an undone change again</extracomment>
        <source>Redo</source>
        <translation>Redo</translation>
    </message>
    <message id="IDS_724">
        <extracomment>Scales window: button that opens another list</extracomment>
        <source>Open...</source>
        <translation>Open...</translation>
    </message>
    <message id="IDS_725">
        <extracomment>Scales window: button that saves the list under another name</extracomment>
        <source>Save As...</source>
        <translation>Save As...</translation>
    </message>
    <message id="IDS_726">
        <extracomment>Scales window: button that adds the scales the main window's Search found</extracomment>
        <source>Add found scales</source>
        <translation>Add found scales</translation>
    </message>
    <message id="IDS_727">
        <extracomment>Scales window: label of the group filter</extracomment>
        <source>Check group:</source>
        <translation>Check group:</translation>
    </message>
    <message id="IDS_728">
        <extracomment>Scales window: group filter entry that checks every scale</extracomment>
        <source>All scales</source>
        <translation>All scales</translation>
    </message>
    <message id="IDS_729">
        <extracomment>Scales window: group filter entry that unchecks every scale</extracomment>
        <source>None</source>
        <translation>None</translation>
    </message>
    <message id="IDS_730">
        <extracomment>Scales window: send the main window's goods table to the checked scales</extracomment>
        <source>Write goods</source>
        <translation>Write goods</translation>
    </message>
    <message id="IDS_731">
        <extracomment>Scales window: send the main window's variables table to the checked scales</extracomment>
        <source>Write variables</source>
        <translation>Write variables</translation>
    </message>
    <message id="IDS_732">
        <extracomment>Scales window: compare the main window's goods table with each checked scale</extracomment>
        <source>Compare goods</source>
        <translation>Compare goods</translation>
    </message>
    <message id="IDS_733">
        <extracomment>Scales window: bring each checked scale exactly in line with the main window's goods table</extracomment>
        <source>Sync goods</source>
        <translation>Sync goods</translation>
    </message>
    <message id="IDS_734">
        <extracomment>Scales window: read the goods of the chosen scale into the main window</extracomment>
        <source>Read goods</source>
        <translation>Read goods</translation>
    </message>
    <message id="IDS_735">
        <extracomment>Scales window: stop every scale's transfer</extracomment>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message id="IDS_736">
        <extracomment>Scales window: copy the results as tab-separated text</extracomment>
        <source>Copy results</source>
        <translation>Copy results</translation>
    </message>
    <message id="IDS_737">
        <extracomment>Scales window: save the results to a workbook</extracomment>
        <source>Export results</source>
        <translation>Export results</translation>
    </message>
    <message id="IDS_740">
        <extracomment>Scales window result: the table and the scale are the same</extracomment>
        <source>equal</source>
        <translation>equal</translation>
    </message>
    <message id="IDS_741">
        <extracomment>Scales window result: %1 records differ between the table and the scale</extracomment>
        <source>%1 differ</source>
        <translation>%1 differ</translation>
    </message>
    <message id="IDS_742">
        <extracomment>Scales window result: the transfer was stopped</extracomment>
        <source>interrupted</source>
        <translation>interrupted</translation>
    </message>
    <message id="IDS_743">
        <extracomment>Scales window result: waiting for its turn</extracomment>
        <source>waiting</source>
        <translation>waiting</translation>
    </message>
    <message id="IDS_750">
        <extracomment>Scales window: asked before a sync deletes records; %1 the count, %2 the scales and their counts</extracomment>
        <source>Sync goods will delete %1 records that the table does not hold: %2. Go on?</source>
        <translation>Sync goods will delete %1 records that the table does not hold: %2. Go on?</translation>
    </message>
    <message id="IDS_751">
        <extracomment>Scales window: asked when it is closed while it sends</extracomment>
        <source>The Scales window is sending to the scales. Stop and close it?</source>
        <translation>The Scales window is sending to the scales. Stop and close it?</translation>
    </message>
    <message id="IDS_752">
        <extracomment>asked when the program is closed while the Scales window sends</extracomment>
        <source>The Scales window is sending to the scales. Stop it and close the program?</source>
        <translation>The Scales window is sending to the scales. Stop it and close the program?</translation>
    </message>
    <message id="IDS_753">
        <extracomment>Scales window: Read goods needs one chosen row</extracomment>
        <source>Choose the one scale to read from.</source>
        <translation>Choose the one scale to read from.</translation>
    </message>
    <message id="IDS_754">
        <extracomment>Scales window: asked before Read goods replaces a table with unwritten changes</extracomment>
        <source>The table has changes that were not written to the scale. Replace it with the scale's goods?</source>
        <translation>The table has changes that were not written to the scale. Replace it with the scale's goods?</translation>
    </message>
    <message id="IDS_755">
        <extracomment>Scales window: the list file could not be read; the problem follows</extracomment>
        <source>The list of scales cannot be used:</source>
        <translation>The list of scales cannot be used:</translation>
    </message>
    <message id="IDS_756">
        <extracomment>Scales window: an edit of the list was refused; the reason follows</extracomment>
        <source>The cell was not changed:</source>
        <translation>The cell was not changed:</translation>
    </message>
    <message id="IDS_757">
        <extracomment>Scales window: the list could not be saved; the reason follows</extracomment>
        <source>The list of scales could not be saved:</source>
        <translation>The list of scales could not be saved:</translation>
    </message>
    <message id="IDS_758">
        <extracomment>Scales window: an action with no scale checked</extracomment>
        <source>Check the scales to send to first.</source>
        <translation>Check the scales to send to first.</translation>
    </message>
    <message id="IDS_759">
        <extracomment>Scales window: Write goods while the main table is no goods table</extracomment>
        <source>The main window's table is not a goods table.</source>
        <translation>The main window's table is not a goods table.</translation>
    </message>
    <message id="IDS_760">
        <extracomment>Scales window: Write variables while the main table is no variables table</extracomment>
        <source>The main window's table is not a variables table.</source>
        <translation>The main window's table is not a variables table.</translation>
    </message>
    <message id="IDS_761">
        <extracomment>Scales window: the main window is busy with a transfer of its own</extracomment>
        <source>The main window is busy with a transfer.</source>
        <translation>The main window is busy with a transfer.</translation>
    </message>
    <message id="IDS_770">
        <extracomment>History: column of the time</extracomment>
        <source>Time</source>
        <translation>Time</translation>
    </message>
    <message id="IDS_771">
        <extracomment>History: column of the scale</extracomment>
        <source>Scale</source>
        <translation>Scale</translation>
    </message>
    <message id="IDS_772">
        <extracomment>History: column of the command</extracomment>
        <source>Command</source>
        <translation>Command</translation>
    </message>
    <message id="IDS_773">
        <extracomment>History: filter entry for every scale, command or result</extracomment>
        <source>All</source>
        <translation>All</translation>
    </message>
    <message id="IDS_774">
        <extracomment>History: result of a transfer that worked</extracomment>
        <source>done</source>
        <translation>done</translation>
    </message>
    <message id="IDS_775">
        <extracomment>History: result of a transfer that failed</extracomment>
        <source>failed</source>
        <translation>failed</translation>
    </message>
    <message id="IDS_776">
        <extracomment>History: label of the first day shown</extracomment>
        <source>From:</source>
        <translation>From:</translation>
    </message>
    <message id="IDS_777">
        <extracomment>History: label of the last day shown</extracomment>
        <source>To:</source>
        <translation>To:</translation>
    </message>
    <message id="IDS_778">
        <extracomment>History: button that reads the log again</extracomment>
        <source>Refresh</source>
        <translation>Refresh</translation>
    </message>
    <message id="IDS_780">
        <extracomment>Differences window: its title; %1 the scale</extracomment>
        <source>Differences: %1</source>
        <translation>Differences: %1</translation>
    </message>
    <message id="IDS_781">
        <extracomment>Differences: a record the scale holds and the table lacks</extracomment>
        <source>on the scale only</source>
        <translation>on the scale only</translation>
    </message>
    <message id="IDS_782">
        <extracomment>Differences: a record the table holds and the scale lacks</extracomment>
        <source>in the table only</source>
        <translation>in the table only</translation>
    </message>
    <message id="IDS_783">
        <extracomment>Differences: a record both hold with a field that differs</extracomment>
        <source>differs</source>
        <translation>differs</translation>
    </message>
    <message id="IDS_784">
        <extracomment>Differences: column of the record's key</extracomment>
        <source>Key</source>
        <translation>Key</translation>
    </message>
    <message id="IDS_785">
        <extracomment>Differences: column of the kind of difference</extracomment>
        <source>Difference</source>
        <translation>Difference</translation>
    </message>
    <message id="IDS_786">
        <extracomment>Differences: column of the fields that differ</extracomment>
        <source>Fields</source>
        <translation>Fields</translation>
    </message>
    <message id="IDS_787">
        <extracomment>Differences: a difference in the column titles</extracomment>
        <source>column titles</source>
        <translation>column titles</translation>
    </message>
    <message id="IDS_902">
        <extracomment>status after "Fail %d: " when a goods read got another record under a key it already held</extracomment>
        <source>The scale&apos;s table changed during the read</source>
        <translation>The scale&apos;s table changed during the read</translation>
    </message>
    <message id="IDS_903">
        <extracomment>status while a read runs, with the records that have arrived so far</extracomment>
        <source>Reading... %1 records</source>
        <translation>Reading... %1 records</translation>
    </message>
</context>
</TS>
