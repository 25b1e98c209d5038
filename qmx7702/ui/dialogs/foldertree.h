#pragma once
// A tree of folders from "/", with the home and data folders as roots of their own. Nodes are
// filled when they are first opened, at once, so a folder is there as soon as it is asked for.
// Paths end with "/".
#include <QTreeWidget>
#include <string>

// The path with one "/" at its end, as the tree's paths are.
std::string FolderWithSlash(std::string path);

class TFolderTree : public QTreeWidget {
    Q_OBJECT
  public:
    explicit TFolderTree(QWidget* parent = nullptr);

    // The selected folder; empty when nothing is selected.
    std::string SelectedPath() const;
    // Opens the tree down to the folder and selects it; false when it is not a folder.
    bool SelectPath(const std::string& folder);
    // Reads the sub-folders of the selected folder again.
    void RefreshSelected();

  private:
    void addRoots();
    QTreeWidgetItem* addFolderItem(QTreeWidgetItem* parent, const QString& text, const std::string& path);
    void fillChildren(QTreeWidgetItem* item);
    QTreeWidgetItem* childNamed(QTreeWidgetItem* item, const std::string& name);
};
