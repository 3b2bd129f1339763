#include "ui/main.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSysInfo>
#include <algorithm>

#include "clock/scheduler.h"
#include "portal/wire.h"
#include "records/replays.h"
#include "sound/sfx.h"
#include "sound/voice.h"
#include "ui/daily_link.h"
#include "ui/device.h"
#include "ui/game_screen.h"
#include "ui/gate.h"
#include "ui/hall.h"
#include "ui/layout.h"
#include "ui/menu.h"
#include "ui/modal_sheet.h"
#include "ui/portal_link.h"
#include "ui/replay_screen.h"
#include "ui/screen_awake.h"
#include "ui/theme.h"
#include "ui/window_place.h"

namespace ui {

// A no-break space holds each dash to the word before it, so no line of a narrow panel starts
// with one.
const QStringList& Main::rules_lines() {
  static const QStringList lines = {
      "На клетке лежит от одной до девяти костей.",
      "Вы ходите первым. Ход делится на две части: сначала удары, потом раскладка очков.",
      "Перед ударом к весу атакующей клетки случайно прибавляется или отнимается единица, затем "
      "меньший вес вычитается из большего.",
      "Если больше вышел вес атакующего, клетка переходит к нему с разницей костей, а на клетке, "
      "откуда шёл удар, остаётся одна кость.",
      "Если больше вес защитника, у него остаётся эта разница, а атакующая клетка падает до "
      "одной кости.",
      "Пример: восемь против восьми. Бросок вверх, до девяти, берёт клетку, и на обеих остаётся "
      "по одной кости; бросок вниз, до семи, оставляет обеим по одной, и клетка остаётся за "
      "соперником.",
      "Пример: четыре против восьми оставляет сопернику три или пять костей, а атакующему одну.",
      "Если после случайного шага веса равны, на обеих клетках остаётся по одной кости, и "
      "клетка остаётся за соперником.",
      "Клетка с одной костью атаковать не может.",
      "Очков к раскладке столько, сколько клеток вашего цвета. Короткое нажатие кладёт одно "
      "очко, удержание заполняет клетку до девяти.",
      "Кнопка «Завершить ход» раскладывает оставшиеся очки случайно.",
      "Если две соседние клетки только переходят из рук в руки, а других захватов нет, партию "
      "можно закончить: побеждает тот, у кого больше очков.",
      "В первом раунде второй цвет получает на одно очко за клетку больше, третий\u00a0— на два, и "
      "так далее.",
      "На средней сложности второй цвет в первом раунде получает ещё 5% всех клеток карты, на "
      "сложной\u00a0— 7%.",
      "Если сложить или разложить экран во время партии, ход сохранится, а поле заново "
      "подстроится под экран.",
  };
  return lines;
}

const QStringList& Main::keys_lines() {
  static const QStringList lines = {
      "Q и E\u00a0— к соседней клетке сверху слева и справа, A и D\u00a0— слева и справа, Z и "
      "C\u00a0— снизу слева и справа. Клавиши узнаются по месту: в русской раскладке это Й, У, "
      "Ф, В, Я и С.",
      "Стрелки влево и вправо\u00a0— к соседу сбоку; вверх и вниз\u00a0— к соседу сверху или "
      "снизу, поочерёдно левому и правому, так что курсор идёт прямым столбцом.",
      "PgDn и PgUp\u00a0— к следующей и предыдущей своей клетке, которая может действовать: "
      "ударить, пока идут удары, принять очко при раскладке.",
      "Пробел\u00a0— нажать клетку под курсором: выбрать, ударить, положить очко. "
      "Shift+Пробел\u00a0— удержать её: заполнить до девяти.",
      "Enter\u00a0— к раскладке, затем конец хода. Backspace\u00a0— отменить очко. "
      "Esc\u00a0— пауза или закрыть диалог. F\u00a0— всё поле. F11\u00a0— во весь экран.",
      "Tab\u00a0— от кнопки к кнопке диалога, Пробел нажимает выбранную.",
      "Экранный диктор читает клетку под курсором в описании поля, а новости партии\u00a0— в "
      "строке «Объявление».",
  };
  return lines;
}

Main::Main(clk::Scheduler& scheduler, Setup setup, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), data_dir_(setup.data_dir) {
  // The root takes the whole window and the keys no control takes (it is the window on the
  // desktop).
  setObjectName("tarvel_main");
  setAttribute(Qt::WA_StyledBackground);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName("Тарвель");

  // The theme first, so that every screen built below inherits it.
  setStyleSheet(make_theme());
  set_font_px(this, DEFAULT_FONT_PX);

  // The sound before the screens: the menu's mute switch reaches it from its first refresh.
  sfx_ = setup.voice ? new sound::Sfx(scheduler_, std::move(setup.voice), this)
                     : new sound::Sfx(scheduler_, this);

  // The screens, built in their stacking order (menu, game screen, dialog sheet), so the
  // sheet lies over both without raising.
  menu_ = new Menu(config, stats, player, this);
  menu_->set_muted = [this](bool muted) { sfx_->set_muted(muted); };
  connect(menu_, &Menu::changed, this, &Main::save_store);
  connect(menu_, &Menu::mute_toggled, this, [this] {
    if (phase() != Phase::menu) render_hud();
  });
  connect(menu_, &Menu::start_requested, this, [this] { ask_before_start(-1); });
  connect(menu_, &Menu::code_requested, this, [this](qint64 seed) { ask_before_start(seed); });
  connect(menu_, &Menu::resume_requested, this, [this] { flow_->resume_saved(); });
  connect(menu_, &Menu::rules_requested, this, &Main::show_rules);
  connect(menu_, &Menu::hall_requested, this, &Main::open_hall);
  connect(menu_, &Menu::daily_requested, this, [this] {
    if (!daily_->press()) return;
    // Over a saved match the player is asked first, as for a new start.
    const auto saved = flow_->resumable_at();
    if (!saved) {
      daily_->start();
      return;
    }
    pending_daily_ = true;
    flow_->open_modal("Начать новую партию?",
                      {QStringLiteral("Сохранённая партия (карта %1, раунд %2) будет потеряна.")
                           .arg(match_texts::map_code(saved->first))
                           .arg(saved->second)},
                      {{"Начать новую", DialogAct::start_new}, {"Оставить", DialogAct::close}});
  });
  menu_viewport_ = menu_->viewport();
  menu_viewport_->installEventFilter(this);
  _build_game();
  modal_ = new ModalSheet(this);
  connect(modal_, &ModalSheet::act_chosen, this, &Main::modal_act);
  gate_ = new Gate(portal::host_of(records::DEFAULT_PORTAL), this);
  connect(gate_, &Gate::skip_requested, this, [this] { flow_->to_menu(); });
  awake_ = new ScreenAwake(this);

  // The portal's client, once the gate it fills exists (the controller's share of the portal).
  link_ = new PortalLink(scheduler_, player, *gate_,
                         {[this] { save_store(); }, [this] { flow_->to_menu(); },
                          [this] { menu_->sync_menu(); }, [this] { return modal_shown(); },
                          [this](const QString& line, bool wrap) { modal_->add_line(line, wrap); },
                          [this](bool won) { return _match_report(won); }},
                         this);

  // The match flow, over the records it shares with the menu.
  if (data_dir_.isEmpty()) data_dir_ = records::data_dir();
  QDir().mkpath(data_dir_);
  files_ = std::make_unique<records::RecordFiles>(store_path(), hall_path());
  // The disk is the writer thread's; a failed save reaches the player when it reports.
  files_->write_in_background();
  files_->on_outcome = [this] { show_save_failure(); };
  connect(qApp, &QCoreApplication::aboutToQuit, this, &Main::keep_on_disk);
  flow_ = std::make_unique<MatchFlow>(scheduler_, *this,
                                      FlowRecords{config, stats, player, hall_entries, *files_},
                                      std::move(setup.fresh));
  game_screen_->set_flow(flow_.get());
  daily_ = new DailyLink(scheduler_, *this, player, *files_, *flow_,
                         {[this](const QString& caption, const QString& line, bool enabled) {
                            menu_->set_daily(caption, line, enabled);
                          },
                          [this] { return !menu_->isHidden(); },
                          [this](const QString& title, const QStringList& lines,
                                 const std::vector<ModalButton>& buttons) {
                            modal_->open_modal(title, lines, buttons);
                          },
                          [this] { modal_->close_sheet(); }, [this] { show_gate(); },
                          [this] {
                            open_hall();
                            hall_->choose("scope", "daily");
                          },
                          [this] { return Layout::game_margins(chrome_insets()).top(); }},
                         this);
  daily_->keep_mark(data_dir_ + "/" + daily::MARK_FILE);

  // The records once the flow that writes them exists; the sound's mute flag is one of them.
  load_store();
  load_hall();
  sfx_->set_muted(config.mute);
  // The match a killed or closed game left, offered by the menu.
  flow_->keep_saves(data_dir_ + "/" + records::MATCH_SAVE_FILE);
  // A phone may kill a game in the background without a word: the match is saved on the way.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive) flow_->save_now();
          });

  // Without a claimed name the name gate comes first; otherwise the menu. Both end with the
  // layout pass, which sizes every screen for the window.
  if (player.token.isEmpty()) {
    show_gate();
    apply_layout();
  } else {
    flow_->to_menu();
  }
  // Reports the portal never answered go now, if it answers this time.
  link_->write_through(files_->writer());
  link_->keep_outbox(data_dir_ + "/" + records::OUTBOX_FILE);
}

Main::~Main() {
  window_keeper_.reset();
  // The map of the day's link holds the flow's gate: it goes first.
  delete daily_;
  daily_ = nullptr;
  // The flow may still hold timers on the scheduler; it goes before the screens it calls. The
  // menu edits the records, which are members and go before the child widgets would.
  flow_.reset();
  // The link outlives the writer (it is a child widget's sibling, deleted after the members):
  // what its queue still holds goes to the writer now, which drains as it goes.
  link_->write_outbox();
  link_->write_through(nullptr);
  if (!menu_painted_) menu_viewport_->removeEventFilter(this);
  delete menu_;
  menu_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The game screen's share of the seam.

void Main::_build_game() {
  game_screen_ = new GameScreen(scheduler_, this);
  game_ = game_screen_;
  game_->hide();
  Board& board = game_screen_->board();
  connect(&board, &Board::tapped, this, [this](int id) { flow_->act(HumanAction::tap(id)); });
  connect(&board, &Board::held, this, [this](int id) { flow_->act(HumanAction::hold(id)); });
  connect(&board, &Board::pressed, this, &Main::dismiss_cue);
  connect(game_screen_, &GameScreen::menu_requested, this, &Main::open_pause);
  connect(game_screen_, &GameScreen::end_requested, this,
          [this] { flow_->act(HumanAction::request_end()); });
  connect(game_screen_, &GameScreen::auto_requested, this,
          [this] { flow_->act(HumanAction::auto_spend()); });
  connect(game_screen_, &GameScreen::undo_requested, this,
          [this] { flow_->act(HumanAction::undo()); });
  // The hint reads the zoom, which a refit has just changed (the first fit of a match too).
  connect(game_screen_, &GameScreen::refitted, this, [this] { render_hud(); });
}

void Main::render_hud() {
  game_screen_->set_owner_marks(config.owner_marks);
  const QSize size = layout_size();
  game_screen_->render_hud(Layout::classify(size.width(), size.height()));
}
void Main::banner_show(const QString& line1, const QString& line2) {
  game_screen_->show_banner(line1, line2);
}
void Main::banner_hide() {
  game_screen_->hide_banner();
}
void Main::dismiss_cue() {
  game_screen_->dismiss_cue();
}
// The flow asks at every start of a match: the new map is shown whole, whatever the zoom was.
void Main::queue_refit() {
  game_screen_->request_refit(true);
}
void Main::_fit_board() {
  game_screen_->board().fit();
}
void Main::_layout_game(const QString& kind, Layout::Arrangement arrangement, bool changed,
                        const Layout::Insets& insets) {
  if (changed) game_screen_->reflow(arrangement);
  game_screen_->apply_layout(kind, Layout::game_margins(insets));
  if (!flow_ || !flow_->has_match() || !game_->isVisible()) return;
  // Texts that differ between the classes (the turn label, the pinch hint) follow at once, not
  // at the player's next tap.
  if (changed) render_hud();
  // A change of arrangement always shows the whole map again; otherwise only an unzoomed board.
  game_screen_->request_refit(changed);
}

// ---------------------------------------------------------------------------------------------
// Screens.

void Main::show_game() {
  menu_->hide();
  gate_->hide();
  modal_->close_sheet();
  game_->show();
  game_->setFocus();
}

void Main::show_menu() {
  game_->hide();
  gate_->hide();
  modal_->close_sheet();
  menu_->show();
  keep_awake(false);
  menu_->sync_menu();
  menu_->set_save_failure(files_->failure_line());
  menu_->set_resumable(flow_->resumable());
  daily_->menu_shown();
  apply_layout();
}

// ---------------------------------------------------------------------------------------------
// The dialog sheet.

void Main::open_modal(const QString& title, const QStringList& lines,
                      const std::vector<ModalButton>& buttons) {
  modal_->open_modal(title, lines, buttons);
  // The result is heard as it is read: its title and its first line.
  if (phase() == Phase::over)
    game_screen_->announcer().say(lines.isEmpty() ? title : title + ". " + lines.first());
}

void Main::hide_modal() {
  modal_->close_sheet();
  // The keys go back to the board the dialog lay over.
  if (game_->isVisible()) game_->setFocus();
}

bool Main::modal_shown() const {
  return !modal_->isHidden();
}

void Main::close_modal() {
  flow_->close_modal();
}

void Main::modal_act(DialogAct act) {
  switch (act) {
    case DialogAct::close:
      close_modal();
      return;
    case DialogAct::rules:
      show_rules();
      return;
    case DialogAct::keys:
      show_keys();
      return;
    case DialogAct::mute:
      toggle_mute();
      open_pause();
      return;
    case DialogAct::start_new:
      if (pending_daily_) {
        pending_daily_ = false;
        modal_->close_sheet();
        daily_->start();
        return;
      }
      flow_->act(HumanAction::start(pending_seed_));
      return;
    case DialogAct::retry:
      daily_->retry();
      return;
    case DialogAct::watch:
      watch_match(flow_->record());
      return;
    default:
      // The match's own acts; any other value does nothing.
      flow_->match_act(act);
      return;
  }
}

void Main::show_rules() {
  flow_->open_modal("Как играть", rules_lines(),
                    {{"Понятно", DialogAct::close}, {"Клавиши", DialogAct::keys}});
}

void Main::show_keys() {
  flow_->open_modal("Клавиши", keys_lines(),
                    {{"Понятно", DialogAct::close}, {"Правила", DialogAct::rules}});
}

void Main::ask_before_start(qint64 seed) {
  const auto saved = flow_->resumable_at();
  if (!saved) {
    flow_->act(HumanAction::start(seed));
    return;
  }
  // A new match replaces the save, and the start button stands right under the one that would
  // have continued it: the player says which, knowing which match would go.
  pending_seed_ = seed;
  pending_daily_ = false;
  flow_->open_modal("Начать новую партию?",
                    {QStringLiteral("Сохранённая партия (карта %1, раунд %2) будет потеряна.")
                         .arg(match_texts::map_code(saved->first))
                         .arg(saved->second)},
                    {{"Начать новую", DialogAct::start_new}, {"Оставить", DialogAct::close}});
}

void Main::open_pause() {
  if (!flow_->has_match() || phase() == Phase::menu) return;
  if (phase() == Phase::over) {
    // The result dialog cannot be paused: leaving it goes to the menu.
    flow_->to_menu();
    return;
  }
  QStringList lines = {"Партия на паузе. Сложите или разложите экран — поле дождётся."};
  const QStringList journal = flow_->view().log_lines;
  if (!journal.isEmpty()) {
    lines << "Журнал:";
    lines << journal.mid(0, 6);
  }
  // The pause dialog's sound button names what it does; the menu's names the state.
  const QString sound = config.mute ? "Включить звук" : "Выключить звук";
  flow_->open_modal("Пауза", lines,
                    {{"Продолжить", DialogAct::close},
                     {"Правила", DialogAct::rules},
                     {sound, DialogAct::mute},
                     {"Сдаться", DialogAct::surrender},
                     {"В меню", DialogAct::menu}});
}

void Main::toggle_mute() {
  menu_->toggle_mute();
}

// ---------------------------------------------------------------------------------------------
// Sound, vibration, the screen.

void Main::play_cue(Cue cue) {
  switch (cue) {
    case Cue::attack:
      sfx_->attack();
      break;
    case Cue::win:
      sfx_->win();
      break;
    case Cue::victory:
      sfx_->victory();
      break;
    case Cue::lose:
      sfx_->lose();
      break;
  }
}

void Main::vibrate(int ms) {
  device::vibrate(ms);
}

void Main::keep_awake(bool on) {
  awake_->set(on);
}

// ---------------------------------------------------------------------------------------------
// Records.

// ---------------------------------------------------------------------------------------------
// The portal.

void Main::report_rating(bool won) {
  link_->report_rating(won);
}

std::optional<portal::MatchReport> Main::_match_report(bool won) const {
  std::optional<MatchEndReport> end = flow_->report(won);
  if (!end) return std::nullopt;
  return portal::MatchReport{end->won,   records::GAME_VERSION, std::uint32_t(end->seed),
                             end->round, scheduler_.now_ms(),   end->size,
                             end->level, std::move(end->proof)};
}

void Main::show_gate() {
  flow_->leave_match();
  menu_->hide();
  game_->hide();
  gate_->show();
  gate_->raise();
  link_->fill_gate();
  gate_->focus_name();
}

void Main::open_hall() {
  if (!hall_) {
    // Made at the first opening, above every other screen, and kept for the run.
    hall_ = new Hall(scheduler_, this);
    hall_->setGeometry(rect());
    hall_->set_insets(Layout::game_margins(chrome_insets()));
    connect(hall_, &Hall::closed, this, [this] { setFocus(); });
    connect(hall_, &Hall::watch_requested, this, &Main::watch_kept);
    connect(hall_, &Hall::record_ready, this,
            [this](const portal::ReplayRecord& record) { _replay_screen().open(record); });
  }
  hall_->raise();
  const QString address =
      player.portal.isEmpty() ? QString(records::DEFAULT_PORTAL) : player.portal;
  hall_->set_watchable(files_->replays());
  hall_->open(hall_entries, address, player.token);
}

ReplayScreen& Main::_replay_screen() {
  if (!replay_) {
    // Made at the first watch, above every other screen, and kept for the run.
    replay_ = new ReplayScreen(scheduler_, this);
    replay_->setGeometry(rect());
    replay_->set_insets(Layout::game_margins(chrome_insets()));
    connect(replay_, &ReplayScreen::closed, this, [this] {
      // Back to where it was opened: the hall takes the keys again, or the window does.
      if (hall_ && hall_->isVisible())
        hall_->setFocus();
      else
        setFocus();
    });
  }
  // The match again as the board shows it now.
  replay_->board().set_owner_marks(config.owner_marks);
  return *replay_;
}

void Main::watch_match(const MatchRecord& record) {
  // The match just ended, as its board was left: the same part of the map at the same zoom.
  _replay_screen().open(record, game_screen_->board().camera());
}

void Main::watch_kept(int n) {
  const std::optional<QJsonObject> entry = records::replay_numbered(files_->replays(), n);
  if (!entry) return;
  _replay_screen().open(*entry);
}

void Main::load_store() {
  const records::Store store = files_->load_store();
  config = store.config;
  stats = store.stats;
  player = store.player;
}

void Main::save_store() {
  files_->save({config, stats, player}, hall_entries);
  menu_->set_save_failure(files_->failure_line());
}

void Main::load_hall() {
  hall_entries = files_->load_hall(stats);
}

void Main::show_save_failure() {
  const QString line = files_->failure_line();
  menu_->set_save_failure(line);
  // The result dialog opened before the writer had its say: the line joins it at the end.
  if (line.isEmpty() || phase() != Phase::over || !modal_shown()) return;
  if (!modal_->lines().contains(line)) modal_->append_line(line);
}

void Main::keep_on_disk() {
  flow_->save_now();
  link_->write_outbox();
  if (records::FileWriter* writer = files_->writer()) writer->drain();
}

// ---------------------------------------------------------------------------------------------
// The window.

void Main::place_window(QSize first_size) {
  if (Layout::handheld(QSysInfo::productType())) {
    resize(first_size);
    return;
  }
  WindowKeeper::restore(*this, files_->window(), first_size);
  window_keeper_ =
      std::make_unique<WindowKeeper>(scheduler_, *this, [this](const records::WindowPlace& at) {
        if (files_->window() == at) return;
        files_->remember_window(at);
        save_store();
      });
}

void Main::toggle_full_screen() {
  // The other state flags stay as they are: leaving full screen goes back to a maximised window
  // when it was one.
  window()->setWindowState(window()->windowState() ^ Qt::WindowFullScreen);
}

// ---------------------------------------------------------------------------------------------
// Layout.

QSize Main::layout_size() const {
  const QSize area = size();
  if (area.width() >= 2 && area.height() >= 2) return area;
  return window()->size();
}

Layout::Insets Main::chrome_insets() const {
  const QSize layout = layout_size();
  const QScreen* shown_on = screen();
  const QSizeF screen_px =
      shown_on ? QSizeF(shown_on->geometry().size()) * shown_on->devicePixelRatio() : QSizeF();
  return Layout::chrome_insets(QSysInfo::productType(), QSizeF(layout), device::safe_area(),
                               screen_px);
}

void Main::apply_layout() {
  const QSize size = layout_size();
  const QString kind = Layout::classify(size.width(), size.height());
  // Turning a phone changes its arrangement within the class: for the game screen that is as
  // much a change as a change of class.
  const Layout::Arrangement arrangement = Layout::arrangement(size.width(), size.height());
  const bool changed = arrangement != prev_layout_;
  prev_layout_ = arrangement;
  const bool phone = kind == "phone";

  menu_->set_title_px(phone ? 36 : 52);
  menu_->set_toggle_columns(phone ? 1 : 3);
  menu_->set_code_beside_start(!phone);
  if (!config.size_touched && phase() == Phase::menu) {
    // Not saved: it reaches the file with the next change the player makes.
    config.size = Layout::default_size(kind, size.width());
    menu_->sync_menu();
  }

  const Layout::Insets insets = chrome_insets();
  menu_->set_plan(Layout::menu_plan(size.width(), size.height(), insets));

  gate_->set_insets(Layout::game_margins(insets));
  if (hall_) hall_->set_insets(Layout::game_margins(insets));
  if (replay_) replay_->set_insets(Layout::game_margins(insets));

  const QSize sheet = Layout::sheet_size(QSizeF(size), insets);
  modal_->set_sheet_size(sheet.width(), sheet.height());

  _layout_game(kind, arrangement, changed, insets);
}

void Main::_on_viewport_resized() {
  apply_layout();
}

void Main::closeEvent(QCloseEvent* event) {
  keep_on_disk();
  QWidget::closeEvent(event);
}

void Main::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Every screen is a full-window layer.
  for (QWidget* screen : {static_cast<QWidget*>(menu_), game_, static_cast<QWidget*>(modal_),
                          static_cast<QWidget*>(gate_), static_cast<QWidget*>(hall_),
                          static_cast<QWidget*>(replay_)}) {
    if (screen) screen->setGeometry(rect());
  }
  _on_viewport_resized();
}

bool Main::eventFilter(QObject* watched, QEvent* event) {
  if (!menu_painted_ && watched == menu_viewport_ && event->type() == QEvent::Paint) {
    menu_painted_ = true;
    menu_viewport_->removeEventFilter(this);
    // After the paint itself has been done.
    QMetaObject::invokeMethod(this, &Main::menu_painted, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// The keyboard: presses that no focused control took.

namespace {
constexpr int CYRILLIC_A_KEY = 0x0410;  // «А», where F is on a Latin layout
}  // namespace

void Main::keyPressEvent(QKeyEvent* event) {
  if (event->isAutoRepeat()) {
    // A key held down acts once.
    event->accept();
    return;
  }
  const Phase p = phase();
  const bool playing = p == Phase::play || p == Phase::spend;
  if (playing) dismiss_cue();

  switch (event->key()) {
    case Qt::Key_Escape:
      if (modal_shown() && p != Phase::over) {
        if (flow_->view().stall_open) {
          flow_->act(HumanAction::decline_stall());
        } else {
          close_modal();
        }
      } else if (p != Phase::menu) {
        open_pause();
      }
      break;
    case Qt::Key_Return:  // the main keyboard's Enter only; the keypad's is not bound
      if (playing) flow_->act(HumanAction::request_end());
      break;
    case Qt::Key_Backspace:
      if (p == Phase::spend) flow_->act(HumanAction::undo());
      break;
    case Qt::Key_F:
    // The same key under a Cyrillic layout (Russian, Ukrainian, Belarusian), which most of our
    // players switch to: Qt names keys by the active layout, not by their place.
    case CYRILLIC_A_KEY:
      if (flow_->has_match()) _fit_board();
      break;
    case Qt::Key_F11:
      toggle_full_screen();
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

}  // namespace ui
