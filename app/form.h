#pragma once
// The main window: eighteen controls at their designed places, the nine
// click handlers, and the output surfaces the bridge actions write to.
#include <QWidget>
#include <array>
#include <cstdint>
#include <string>

#include "actions.h"
#include "form_layout.h"
#include "hid_platform.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

class TForm1 : public QWidget, public ActionHost {
  Q_OBJECT
 public:
  // Every device operation of the window goes through hid.
  explicit TForm1(HidPlatform& hid, QWidget* parent = nullptr);

  QPushButton* BtnOpenDevice;
  QPushButton* BtnGetSCL;
  QLabel* lbfreq;
  QPushButton* BtnSetSCL;
  QLineEdit* Edit1;
  QPushButton* BtnWrite;
  QLineEdit* Edit2;
  QPushButton* BtnRead;
  QLineEdit* Edit3;
  QLabel* Label1;
  QLineEdit* Edit4;
  QLabel* Label2;
  QPushButton* BtnScan;
  QPushButton* Btnchkslv;
  QPlainTextEdit* Memo1;
  QLabel* lbcheck;
  QPushButton* BtnCloseDevice;
  QPushButton* BtnClear;

  void BtnOpenDeviceClick(QObject* Sender);
  void BtnGetSCLClick(QObject* Sender);
  void BtnSetSCLClick(QObject* Sender);
  void BtnchkslvClick(QObject* Sender);
  void BtnWriteClick(QObject* Sender);
  void BtnReadClick(QObject* Sender);
  void BtnScanClick(QObject* Sender);
  void BtnCloseDeviceClick(QObject* Sender);
  void BtnClearClick(QObject* Sender);

  HidHandle OpenDevicePath(const std::string& path);
  bool FindDevice(std::uint16_t vendorId, std::uint16_t productId,
                  HidHandle& handle);
  // Exchanges one request and reply over DeviceHandle under the wait cursor.
  bool Transfer(const TDataArray& request, std::uint32_t requestLength,
                TDataArray& reply, std::uint32_t& replyLength) override;

  void SetFrequencyCaption(const std::string& text) override;
  void SetCheckCaption(const std::string& text) override;
  void AppendLogLine(const std::string& text) override;
  void ShowMessage(const std::string& text) override;

 private:
  void ConnectHandlers(const std::array<QWidget*, Row::Count>& controls);

  HidPlatform& hid_;
  QScrollArea* scrollArea_;
};

// The one main window, set at program start.
extern TForm1* Form1;
