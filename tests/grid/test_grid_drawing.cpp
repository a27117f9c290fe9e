#include <QTest>
class TestGridDrawing : public QObject {
    Q_OBJECT
};
QTEST_MAIN(TestGridDrawing)
#include "test_grid_drawing.moc"
