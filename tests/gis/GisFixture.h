#pragma once

#include "platform/gis/MapProject.h"
#include "platform/gis/SimGis.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace land::test {

inline QPolygonF square(double x, double y, double side)
{
    return QPolygonF({QPointF(x, y), QPointF(x + side, y), QPointF(x + side, y + side), QPointF(x, y + side)});
}

// Four layers, so a packed search result can name layer 3; layer 3's object 5 is bound to
// Guid35, layer 0's object 2 to Guid02, everything else unbound.
inline gis::MapProject sampleProject()
{
    gis::MapProject p;
    p.name = QStringLiteral("Район «Северный»");
    const QStringList names = {QStringLiteral("Участки"), QStringLiteral("Кварталы"), QStringLiteral("Дороги"),
                               QStringLiteral("Пашня")};
    for (int l = 0; l < names.size(); ++l) {
        gis::MapLayer layer{names[l], {}};
        const int count = l == 3 ? 6 : 3;
        for (int i = 0; i < count; ++i)
            layer.objects.push_back({QString(), QStringLiteral("Поле %1.%2").arg(l).arg(i), square(i * 20.0, l * 20.0, 10)});
        p.layers.push_back(std::move(layer));
    }
    p.layers[0].objects[2].guid = QStringLiteral("{00000000-0000-0000-0000-000000000002}");
    p.layers[3].objects[5].guid = QStringLiteral("{00000000-0000-0000-0000-000000000035}");
    return p;
}
inline const QString Guid02 = QStringLiteral("{00000000-0000-0000-0000-000000000002}");
inline const QString Guid35 = QStringLiteral("{00000000-0000-0000-0000-000000000035}");

// The program's automation object as tests see it: what arrived, and a scripted answer.
class RecordingSink : public gis::IMain_Tracing {
public:
    qint32 OnGetSemanticData(const QString& fguid) override
    {
        guids << fguid;
        return answer ? answer(fguid) : gis::hr::Ok;
    }
    QStringList guids;
    std::function<qint32(const QString&)> answer;
};

// A stand-in with the sample project on disk and one started application holding it.
class GisFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("карта.map"));
        gis::writeMapProject(path_, sampleProject());
    }

    // The calls the program makes to bring the map up with a project.
    std::shared_ptr<gis::IQuillonStarter> openMap(gis::SimGis& sim)
    {
        auto starter = sim.Create();
        starter->StartMap();
        starter->OpenProject(path_);
        starter->SetCurrentLayer(0);
        starter->SetLayerMode(starter->CurrentLayer(), 1);
        starter->ShowObject(1);
        return starter;
    }

    static void pump() { QCoreApplication::processEvents(); }

    QTemporaryDir dir_;
    QString path_;
};

} // namespace land::test
