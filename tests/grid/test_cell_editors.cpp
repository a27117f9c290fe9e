#include <QTest>
class TestCellEditors : public QObject {
    Q_OBJECT
};
QTEST_MAIN(TestCellEditors)
#include "test_cell_editors.moc"
