#include "model/SettingsStore.h"
#include "model/Tunnel.h"
#include "model/TunnelStore.h"
#include "session/GroupedTunnelModel.h"
#include "session/RowDrag.h"
#include "session/TunnelListModel.h"
#include "support/QtPrinters.h"

#include <QAbstractItemModelTester>
#include <QMimeData>

#include <memory>

#include <gtest/gtest.h>

using namespace burrow;

namespace {

Tunnel tunnel(const QString& name, const QString& group = {})
{
    Tunnel t;
    t.set(TunnelField::tunnel_name, name);
    if (!group.isEmpty())
        t.set(TunnelField::group, group);
    return t;
}

// A stored list of tunnels ("name" or "name/group") and the window's grouped view of it, checked
// by Qt's model tester through every change.
class Groups : public ::testing::Test
{
protected:
    void make(const QStringList& names)
    {
        QList<Tunnel> tunnels;
        for (const QString& n : names)
            tunnels << tunnel(n.section(u'/', 0, 0), n.section(u'/', 1));
        m_store.setTunnelList(tunnels);
        m_list = std::make_unique<TunnelListModel>(m_store);
        m_view = std::make_unique<GroupedTunnelModel>(*m_list);
        m_tester = std::make_unique<QAbstractItemModelTester>(m_view.get(),
                                                              QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    // What the window shows, titles in brackets.
    QStringList shown() const
    {
        QStringList rows;
        for (int row = 0; row < m_view->rowCount(); ++row) {
            const QString text = m_view->index(row).data().toString();
            rows << (m_view->index(row).data(GroupedTunnelModel::GroupTitleRole).toBool() ? u'[' + text + u']' : text);
        }
        return rows;
    }
    // The stored list, in order, as "name" or "name/group".
    QStringList stored() const
    {
        QStringList names;
        for (const Tunnel& t : TunnelStore::getAllTunnels(m_store))
            names << (t.groupName().isEmpty() ? t.tunnelName() : t.tunnelName() + u'/' + t.groupName());
        return names;
    }
    int listRowOf(const QString& name) const
    {
        for (int row = 0; row < m_list->rowCount(); ++row) {
            if (m_list->tunnelAt(row).tunnelName() == name)
                return row;
        }
        return -1;
    }
    int shownRowOf(const QString& text) const { return int(shown().indexOf(text)); }

    SettingsStore m_store{QString()};
    std::unique_ptr<TunnelListModel> m_list;
    std::unique_ptr<GroupedTunnelModel> m_view;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

} // namespace

// Tunnels without a group first, then each group's title and tunnels in the order of the list;
// a title sums its group up; folding and filtering hide rows, and the current row follows its
// tunnel through all of it.
TEST_F(Groups, TheWindowShowsSectionsThatFoldAndFilter)
{
    make({"a", "b/eu", "c", "d/us", "e/eu"});
    EXPECT_EQ(shown(), (QStringList{"a", "c", "[eu]", "b", "e", "[us]", "d"}));
    EXPECT_EQ(m_view->index(shownRowOf("[eu]")).data(TunnelListModel::BriefMessageRole), QStringLiteral("0 of 2 on"));
    m_list->tunnelAt(listRowOf("b")).setLastStatus(TunnelState::Connected);
    m_list->tunnelAt(listRowOf("e")).setLastStatus(TunnelState::ErrorStop);
    EXPECT_EQ(m_view->index(shownRowOf("[eu]")).data(TunnelListModel::BriefMessageRole),
              QStringLiteral("1 of 2 on, 1 failed"));

    QPersistentModelIndex current = m_view->index(shownRowOf("d"));
    m_view->setFolded(QStringLiteral("eu"), true);
    EXPECT_EQ(shown(), (QStringList{"a", "c", "[eu]", "[us]", "d"}));
    EXPECT_EQ(current.data().toString(), QStringLiteral("d"));
    EXPECT_TRUE(m_view->index(shownRowOf("[eu]")).data(GroupedTunnelModel::FoldedRole).toBool());

    // The filter looks into folded groups too, and shows only the titles of groups it finds in.
    m_view->setFilter({QStringLiteral("e")});
    EXPECT_EQ(shown(), (QStringList{"[eu]", "b", "e"}));
    EXPECT_FALSE(current.isValid()) << "d is not found";
    m_view->setFilter({QStringLiteral("U")});
    EXPECT_EQ(shown(), (QStringList{"[eu]", "b", "e", "[us]", "d"})) << "the group's name is found";
    m_view->setFilter({});
    EXPECT_EQ(shown(), (QStringList{"a", "c", "[eu]", "[us]", "d"}));

    // A tunnel that changes group moves to it at once, the groups keep their order, and the current
    // row goes with it.
    current = m_view->index(shownRowOf("a"));
    m_view->moveIntoGroup({listRowOf("a")}, QStringLiteral("us"), listRowOf("d"));
    EXPECT_EQ(shown(), (QStringList{"c", "[eu]", "[us]", "d", "a"}));
    EXPECT_EQ(current.row(), shownRowOf("a"));
    m_list->append(tunnel(QStringLiteral("f"), QStringLiteral("asia")));
    m_list->removeAt(listRowOf("c"));
    EXPECT_EQ(shown(), (QStringList{"[eu]", "[us]", "d", "a", "[asia]", "f"}));
    // Changed in place, it still finds its group.
    m_list->update(listRowOf("f"), [](Tunnel& t) { t.set(TunnelField::group, QStringLiteral("eu")); });
    EXPECT_EQ(shown(), (QStringList{"[eu]", "[us]", "d", "a"}));
    m_view->setFolded(QStringLiteral("eu"), false);
    EXPECT_EQ(shown(), (QStringList{"[eu]", "b", "e", "f", "[us]", "d", "a"}));
    EXPECT_EQ(current.data().toString(), QStringLiteral("a"));
}

// Rows dropped into a gap join the section the gap is in, after the row above it; dropped onto a
// title, they go last into that group. The stored list then holds the order shown, saved at once.
TEST_F(Groups, DroppedTunnelsJoinTheSectionTheyAreDroppedIn)
{
    const struct
    {
        const char* name;
        QStringList dragged;
        QString target; // a shown row: into the gap above it; "" at the end
        bool onto;
        QStringList stored;
    } cases[] = {
        {"onto a title", {"a"}, "[us]", true, {"c", "b/eu", "e/eu", "d/us", "a/us"}},
        {"between two of a group", {"c"}, "e", false, {"a", "b/eu", "c/eu", "e/eu", "d/us"}},
        {"just below a title", {"d"}, "b", false, {"a", "c", "d/eu", "b/eu", "e/eu"}},
        {"above the first title: last loose", {"e"}, "[eu]", false, {"a", "c", "e", "b/eu", "d/us"}},
        {"at the very top", {"b", "d"}, "a", false, {"b", "d", "a", "c", "e/eu"}},
        {"at the end", {"a"}, "", false, {"c", "b/eu", "e/eu", "d/us", "a/us"}},
        {"onto a tunnel: the gap above it", {"a"}, "d", true, {"c", "b/eu", "e/eu", "a/us", "d/us"}},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        make({"a", "b/eu", "c", "d/us", "e/eu"});
        QModelIndexList dragged;
        for (const QString& name : one.dragged)
            dragged << m_view->index(shownRowOf(name));
        std::unique_ptr<QMimeData> data(m_view->mimeData(dragged));
        ASSERT_TRUE(data);
        const int target = one.target.isEmpty() ? -1 : shownRowOf(one.target);
        ASSERT_TRUE(m_view->canDropMimeData(data.get(), Qt::MoveAction, target, 0, {}));
        if (one.onto)
            m_view->dropMimeData(data.get(), Qt::MoveAction, -1, -1, m_view->index(target));
        else
            m_view->dropMimeData(data.get(), Qt::MoveAction, target, 0, {});
        EXPECT_EQ(stored(), one.stored);
    }

    // A drag from another list, or one that is not rows at all, is not taken.
    make({"a", "b/eu"});
    TunnelListModel other(m_store);
    std::unique_ptr<QMimeData> foreign(RowDrag::dragData({0}, &other));
    EXPECT_FALSE(m_view->canDropMimeData(foreign.get(), Qt::MoveAction, 0, 0, {}));
    QMimeData text;
    text.setText(QStringLiteral("0"));
    EXPECT_FALSE(m_view->dropMimeData(&text, Qt::MoveAction, 0, 0, {}));
    EXPECT_EQ(stored(), (QStringList{"a", "b/eu"}));
    EXPECT_EQ(m_view->mimeData({m_view->index(shownRowOf("[eu]"))}), nullptr) << "a title is not dragged";
}

// A group is renamed (into another: they merge) or dissolved (its tunnels stay, without a group);
// a tunnel moves up and down within its group only.
TEST_F(Groups, AGroupIsRenamedMergedOrDissolved)
{
    make({"a", "b/eu", "c/us", "d/eu"});
    m_view->setFolded(QStringLiteral("eu"), true);
    m_list->renameGroup(QStringLiteral("eu"), QStringLiteral(" europe "));
    EXPECT_EQ(stored(), (QStringList{"a", "b/europe", "c/us", "d/europe"}));
    EXPECT_EQ(m_list->groupNames(), (QStringList{"europe", "us"}));
    m_list->renameGroup(QStringLiteral("us"), QStringLiteral("europe"));
    EXPECT_EQ(shown(), (QStringList{"a", "[europe]", "b", "c", "d"}));
    m_list->renameGroup(QStringLiteral("europe"), QString());
    EXPECT_EQ(stored(), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(shown(), stored());

    make({"a", "b/eu", "c", "d/eu"});
    EXPECT_EQ(m_view->neighbourInGroup(listRowOf("b"), -1), -1) << "the first of its group";
    EXPECT_EQ(m_view->neighbourInGroup(listRowOf("c"), 1), -1) << "the last tunnel without a group";
    EXPECT_EQ(m_view->moveWithinGroup(listRowOf("d"), -1), 2);
    EXPECT_EQ(stored(), (QStringList{"a", "c", "d/eu", "b/eu"})) << "stored as shown";
}
