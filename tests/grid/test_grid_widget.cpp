#include <QTest>
class TestGridWidget : public QObject {
    Q_OBJECT
};
QTEST_MAIN(TestGridWidget)
#include "test_grid_widget.moc"
