/*
 * Defines the database schema as an ordered list of numbered migrations, and brings a database up
 * to date by applying the ones it lacks. A step is a list of DDL statements, which migrate passes
 * through SqlDialect::adaptDdl for the driver, or a function that issues its own statements
 * through the Database, or both. migrate records each applied step in schema_version inside the
 * same transaction as its changes, and under a setup lock, so server instances sharing a database
 * apply each step once. The steps build the initial tables, then add columns and indexes, convert
 * money to whole units, and install data versions, change notes and an append-only audit trail.
 */
#include "Schema.h"

#include "ChangeNotes.h"
#include "Database.h"
#include "SqlDialect.h"
#include "MoneyUnits.h"

#include <QDateTime>

namespace exchange {

namespace {

// Terms of delivery, shared by lots, bids, counter demands and deals. Ids refer to the
// reference tables; dates are yyyy-MM-dd.
const char kDeliveryTerms[] = R"(
  stat_term INTEGER REFERENCES delivery_periods(id),
  delivery_method INTEGER REFERENCES delivery_methods(id),
  delivery_date_begin TEXT,
  delivery_date_end TEXT,)";

// Terms of payment as the terminal sends them (DELIVERIES_CUR ... USL_OPL): volume id,
// prepaid share / term / moment / bank-days sign, the same for the deferral, and the
// wording. NULL where the terminal sends nothing or -1.
const char kPaymentTerms[] = R"(
  deliveries_cur INTEGER,
  prepayment_cur INTEGER,
  prepayment_term_cur INTEGER,
  prepayment_moment_cur INTEGER,
  prepayment_day_cur INTEGER,
  deferred_1_cur INTEGER,
  deferred_term_1_cur INTEGER,
  deferred_moment_cur INTEGER,
  deferred_day_cur INTEGER,
  usl_opl TEXT NOT NULL DEFAULT '',)";

// Only builds the statement list; nothing runs here. Tables come before the tables that refer to
// them, which PostgreSQL requires of REFERENCES clauses.
QStringList migration1()
{
    // Both fragments end in a comma, so they can be spliced between two parts of a column list.
    // lots, bids, alter_demands and deals all include them.
    const QString delivery = QString::fromUtf8(kDeliveryTerms);
    const QString payment = QString::fromUtf8(kPaymentTerms);
    QStringList s;

    // --- reference data -------------------------------------------------------------
    s << R"(CREATE TABLE sections (
  id INTEGER PRIMARY KEY,
  code TEXT NOT NULL,
  name TEXT NOT NULL))";

    // Keyed by a text code; session_market_types and lots.market_type refer to that code.
    s << R"(CREATE TABLE market_types (
  code TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0))";

    // decimals is held to 0..4. Step 4 reads it to scale every amount held in that currency.
    s << R"(CREATE TABLE currencies (
  code INTEGER PRIMARY KEY,
  name_eng TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  decimals INTEGER NOT NULL CHECK (decimals BETWEEN 0 AND 4),
  is_national INTEGER NOT NULL DEFAULT 0,
  is_preferred INTEGER NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL DEFAULT 0))";

    s << R"(CREATE TABLE units (
  code INTEGER PRIMARY KEY,
  name_sh TEXT NOT NULL,
  name TEXT NOT NULL))";

    // terms is unique, so two delivery conditions cannot share the same wording.
    s << R"(CREATE TABLE delivery_conditions (
  id INTEGER PRIMARY KEY,
  terms TEXT NOT NULL UNIQUE,
  sort_order INTEGER NOT NULL DEFAULT 0))";

    s << R"(CREATE TABLE delivery_periods (
  id INTEGER PRIMARY KEY,
  term TEXT NOT NULL,
  is_long_term INTEGER NOT NULL DEFAULT 0,
  period TEXT NOT NULL DEFAULT '',
  sort_order INTEGER NOT NULL DEFAULT 0))";

    s << R"(CREATE TABLE delivery_methods (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL))";

    s << R"(CREATE TABLE volumes (
  id INTEGER PRIMARY KEY,
  description TEXT NOT NULL))";

    s << R"(CREATE TABLE payment_moments (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  sign_type_day INTEGER NOT NULL DEFAULT 0))";

    // payment_type may only be 1, 2 or 3. Both moment columns may be NULL, which ReferenceStore
    // reads as 0.
    s << R"(CREATE TABLE payment_conditions (
  id INTEGER PRIMARY KEY,
  volume_id INTEGER NOT NULL REFERENCES volumes(id),
  payment_type INTEGER NOT NULL CHECK (payment_type IN (1, 2, 3)),
  moment_prepayment_id INTEGER REFERENCES payment_moments(id),
  moment_delay_id INTEGER REFERENCES payment_moments(id)))";

    s << R"(CREATE TABLE finance_sources (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0))";

    s << R"(CREATE TABLE templates (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL))";

    // The primary key allows one caption per field key within each template.
    s << R"(CREATE TABLE form_captions (
  template_id INTEGER NOT NULL REFERENCES templates(id),
  field_key TEXT NOT NULL,
  caption TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (template_id, field_key)))";

    s << R"(CREATE TABLE grid_captions (
  grid_key TEXT PRIMARY KEY,
  caption TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0))";

    // The %ID% token stays in the text here; migrate rewrites it for the driver through
    // SqlDialect::adaptDdl before running the statement.
    s << R"(CREATE TABLE notices (
  id %ID%,
  soft_id TEXT NOT NULL DEFAULT '',
  text TEXT NOT NULL,
  published_ms BIGINT NOT NULL,
  expires_ms BIGINT))";

    s << R"(CREATE TABLE message_templates (
  id %ID%,
  soft_id INTEGER NOT NULL DEFAULT 4,
  text TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0))";

    // --- sessions and periods ---------------------------------------------------------
    s << R"(CREATE TABLE sessions (
  id INTEGER PRIMARY KEY,
  section_id INTEGER NOT NULL REFERENCES sections(id),
  name TEXT NOT NULL,
  registered_on TEXT NOT NULL,
  trading_date TEXT NOT NULL,
  id_type_market INTEGER NOT NULL DEFAULT 0,
  type_session INTEGER NOT NULL DEFAULT 0,
  session_type INTEGER NOT NULL DEFAULT 0,
  spec_admission_with_deposit INTEGER NOT NULL DEFAULT 0,
  stage INTEGER NOT NULL DEFAULT 14,
  trade_time_sec INTEGER NOT NULL DEFAULT 300,
  price_step_pct DOUBLE PRECISION NOT NULL DEFAULT 1,
  deposit_share_pct DOUBLE PRECISION NOT NULL DEFAULT 0,
  need_control_deposit INTEGER NOT NULL DEFAULT 0))";
    s << "CREATE INDEX sessions_section ON sessions(section_id)";

    // The composite key lets a market type be enabled at most once per session.
    s << R"(CREATE TABLE session_market_types (
  session_id INTEGER NOT NULL REFERENCES sessions(id),
  market_type TEXT NOT NULL REFERENCES market_types(code),
  PRIMARY KEY (session_id, market_type)))";

    // is_preferred and sort_order here are per session and override the currency's own values in
    // ReferenceStore::sessionCurrencies.
    s << R"(CREATE TABLE session_currencies (
  session_id INTEGER NOT NULL REFERENCES sessions(id),
  currency_code INTEGER NOT NULL REFERENCES currencies(code),
  is_preferred INTEGER NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (session_id, currency_code)))";

    // One course per ordered currency pair per session; the reverse direction, if present, is a
    // row of its own.
    s << R"(CREATE TABLE cross_courses (
  session_id INTEGER NOT NULL REFERENCES sessions(id),
  val_in INTEGER NOT NULL REFERENCES currencies(code),
  val_out INTEGER NOT NULL REFERENCES currencies(code),
  count_in DOUBLE PRECISION NOT NULL,
  count_out DOUBLE PRECISION NOT NULL,
  PRIMARY KEY (session_id, val_in, val_out)))";

    // type_period is held to 1..5. periods refers to this table by (session_id, type_period), so a
    // period can only be created for a type the session defines.
    s << R"(CREATE TABLE session_period_types (
  session_id INTEGER NOT NULL REFERENCES sessions(id),
  type_period INTEGER NOT NULL CHECK (type_period BETWEEN 1 AND 5),
  name TEXT NOT NULL,
  default_length_sec INTEGER NOT NULL,
  refresh_sec INTEGER NOT NULL DEFAULT 15,
  PRIMARY KEY (session_id, type_period)))";

    // state 0..4 matches the period constants in PeriodRow.h; started_at_ms is nullable because
    // only a running period has a current start.
    s << R"(CREATE TABLE periods (
  id %ID%,
  session_id INTEGER NOT NULL REFERENCES sessions(id),
  type_period INTEGER NOT NULL,
  state INTEGER NOT NULL DEFAULT 0 CHECK (state BETWEEN 0 AND 4),
  length_sec INTEGER NOT NULL,
  started_at_ms BIGINT,
  consumed_ms BIGINT NOT NULL DEFAULT 0,
  is_current INTEGER NOT NULL DEFAULT 1,
  created_ms BIGINT NOT NULL,
  finished_ms BIGINT,
  FOREIGN KEY (session_id, type_period) REFERENCES session_period_types(session_id, type_period)))";
    // A partial unique index: at most one row per session may have is_current = 1, so inserting a
    // new current period fails unless the previous one is cleared first.
    s << "CREATE UNIQUE INDEX periods_current ON periods(session_id) WHERE is_current = 1";

    // --- participants -----------------------------------------------------------------
    s << R"(CREATE TABLE firms (
  id %ID%,
  section_id INTEGER NOT NULL REFERENCES sections(id),
  side INTEGER NOT NULL DEFAULT 0 CHECK (side IN (0, 1, 2)),
  name_sh TEXT NOT NULL,
  name_full TEXT NOT NULL,
  reg_number TEXT NOT NULL DEFAULT '',
  unreliable INTEGER NOT NULL DEFAULT 0,
  is_blocked INTEGER NOT NULL DEFAULT 0))";

    // is_own marks the firm's own client, which ReferenceStore::clients lists first.
    s << R"(CREATE TABLE clients (
  id %ID%,
  firm_id BIGINT NOT NULL REFERENCES firms(id),
  name TEXT NOT NULL,
  name_full TEXT NOT NULL DEFAULT '',
  reg_number TEXT NOT NULL DEFAULT '',
  is_resident INTEGER NOT NULL DEFAULT 1,
  is_own INTEGER NOT NULL DEFAULT 0))";
    // PostgreSQL does not index referencing columns by itself, so lookups by firm get their own
    // index, as do the other foreign-key indexes that follow.
    s << "CREATE INDEX clients_firm ON clients(firm_id)";

    s << R"(CREATE TABLE branches (
  id %ID%,
  client_id BIGINT NOT NULL REFERENCES clients(id),
  name_short TEXT NOT NULL,
  name_full TEXT NOT NULL DEFAULT ''))";
    s << "CREATE INDEX branches_client ON branches(client_id)";

    // login and cert_sha256 are unique. Unique columns accept repeated NULLs on both SQLite and
    // PostgreSQL, so traders without a certificate do not collide.
    s << R"(CREATE TABLE traders (
  id %ID%,
  login TEXT NOT NULL UNIQUE,
  password_verifier TEXT,
  role INTEGER NOT NULL,
  firm_id BIGINT NOT NULL REFERENCES firms(id),
  full_name TEXT NOT NULL DEFAULT '',
  reg_number TEXT NOT NULL DEFAULT '',
  cert_sha256 TEXT UNIQUE,
  cert_subject TEXT,
  is_blocked INTEGER NOT NULL DEFAULT 0,
  created_ms BIGINT NOT NULL))";
    s << "CREATE INDEX traders_firm ON traders(firm_id)";

    // One registration per trader per session, with the time of the trader's last activity there.
    s << R"(CREATE TABLE session_traders (
  session_id INTEGER NOT NULL REFERENCES sessions(id),
  trader_id BIGINT NOT NULL REFERENCES traders(id),
  registered_ms BIGINT NOT NULL,
  last_activity_ms BIGINT NOT NULL,
  PRIMARY KEY (session_id, trader_id)))";

    // One deposit row per client per session, each in a single currency. Step 4 converts a bid's
    // deposit_locked using this row's currency.
    s << R"(CREATE TABLE deposits (
  session_id INTEGER NOT NULL REFERENCES sessions(id),
  client_id BIGINT NOT NULL REFERENCES clients(id),
  firm_id BIGINT NOT NULL REFERENCES firms(id),
  currency_code INTEGER NOT NULL REFERENCES currencies(code),
  full_amount DOUBLE PRECISION NOT NULL DEFAULT 0,
  free_amount DOUBLE PRECISION NOT NULL DEFAULT 0,
  locked_amount DOUBLE PRECISION NOT NULL DEFAULT 0,
  excluded INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (session_id, client_id)))";
    // Serves reads of a firm's deposits within one session.
    s << "CREATE INDEX deposits_firm ON deposits(session_id, firm_id)";

    // --- login state: only hashes of keys are stored ------------------------------------
    s << R"(CREATE TABLE login_attempts (
  id %ID%,
  login TEXT NOT NULL,
  peer TEXT NOT NULL DEFAULT '',
  at_ms BIGINT NOT NULL,
  success INTEGER NOT NULL,
  reason TEXT NOT NULL DEFAULT ''))";
    // Indexed by login and then time, so one login's attempts can be read in time order.
    s << "CREATE INDEX login_attempts_login ON login_attempts(login, at_ms)";

    // One row per throttle key, holding a failure count since window_start_ms and a lock until
    // locked_until_ms, which defaults to 0.
    s << R"(CREATE TABLE login_throttle (
  throttle_key TEXT PRIMARY KEY,
  failures INTEGER NOT NULL DEFAULT 0,
  window_start_ms BIGINT NOT NULL,
  locked_until_ms BIGINT NOT NULL DEFAULT 0))";

    // The primary key is the key's hash; used_ms stays NULL until the key is used.
    s << R"(CREATE TABLE one_time_keys (
  key_hash TEXT PRIMARY KEY,
  created_ms BIGINT NOT NULL,
  expires_ms BIGINT NOT NULL,
  used_ms BIGINT,
  peer TEXT NOT NULL DEFAULT ''))";
    // Lets expired one-time keys be found by their expiry time without a scan.
    s << "CREATE INDEX one_time_keys_expires ON one_time_keys(expires_ms)";

    // A session key carries the trader's firm and role beside trader_id; revoked defaults to 0.
    s << R"(CREATE TABLE session_keys (
  key_hash TEXT PRIMARY KEY,
  trader_id BIGINT NOT NULL REFERENCES traders(id),
  firm_id BIGINT NOT NULL REFERENCES firms(id),
  role INTEGER NOT NULL,
  created_ms BIGINT NOT NULL,
  last_use_ms BIGINT NOT NULL,
  expires_ms BIGINT NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0,
  peer TEXT NOT NULL DEFAULT ''))";
    // Finds all keys of one trader.
    s << "CREATE INDEX session_keys_trader ON session_keys(trader_id)";
    s << "CREATE INDEX session_keys_expires ON session_keys(expires_ms)";

    // --- lots -------------------------------------------------------------------------
    s << QStringLiteral(R"(CREATE TABLE lots (
  id %ID%,
  session_id INTEGER NOT NULL REFERENCES sessions(id),
  num_lot INTEGER NOT NULL,
  seller_firm_id BIGINT NOT NULL REFERENCES firms(id),
  seller_client_id BIGINT NOT NULL REFERENCES clients(id),
  seller_branch_id BIGINT REFERENCES branches(id),
  seller_trader_id BIGINT REFERENCES traders(id),
  name_good TEXT NOT NULL,
  wood TEXT NOT NULL DEFAULT '',
  diameter TEXT NOT NULL DEFAULT '',
  size_good TEXT NOT NULL DEFAULT '',
  sort TEXT NOT NULL DEFAULT '',
  location TEXT NOT NULL DEFAULT '',
  standart TEXT NOT NULL DEFAULT '',
  add_information TEXT NOT NULL DEFAULT '',
  unit_code INTEGER NOT NULL REFERENCES units(code),
  has_certificate INTEGER NOT NULL DEFAULT 0,
  currency_code INTEGER NOT NULL REFERENCES currencies(code),
  vat_rate TEXT NOT NULL DEFAULT '',
  pcc INTEGER NOT NULL DEFAULT 0,
  template_id INTEGER NOT NULL REFERENCES templates(id),
  demand_kind INTEGER NOT NULL DEFAULT 0,
  market_type TEXT REFERENCES market_types(code),
  may_correct INTEGER NOT NULL DEFAULT 1,
  corrected INTEGER NOT NULL DEFAULT 0,
  term_ids TEXT NOT NULL DEFAULT '',
  trunc_delivery_method INTEGER NOT NULL DEFAULT 0,)")
      + delivery + payment + QStringLiteral(R"(
  lot_value DOUBLE PRECISION NOT NULL DEFAULT 0,
  start_cost DOUBLE PRECISION NOT NULL DEFAULT 0,
  cur_cost DOUBLE PRECISION NOT NULL DEFAULT 0,
  status INTEGER NOT NULL DEFAULT 0,
  time_life_end_ms BIGINT,
  leader_firm_id BIGINT REFERENCES firms(id),
  leader_client_id BIGINT REFERENCES clients(id),
  leader_bid_id BIGINT,
  bid_count INTEGER NOT NULL DEFAULT 0,
  is_address INTEGER NOT NULL DEFAULT 0,
  created_ms BIGINT NOT NULL,
  updated_ms BIGINT NOT NULL,
  UNIQUE (session_id, num_lot)))");
    // What the lot list filters and sorts on, always within one session.
    s << "CREATE INDEX lots_seller ON lots(session_id, seller_firm_id)";
    s << "CREATE INDEX lots_leader ON lots(session_id, leader_firm_id)";
    s << "CREATE INDEX lots_status_due ON lots(session_id, status, time_life_end_ms)";
    s << "CREATE INDEX lots_name ON lots(session_id, name_good)";
    s << "CREATE INDEX lots_wood ON lots(session_id, wood)";
    s << "CREATE INDEX lots_diameter ON lots(session_id, diameter)";
    s << "CREATE INDEX lots_size ON lots(session_id, size_good)";
    s << "CREATE INDEX lots_sort ON lots(session_id, sort)";
    s << "CREATE INDEX lots_location ON lots(session_id, location)";
    s << "CREATE INDEX lots_value ON lots(session_id, lot_value)";
    // cur_cost is among the money columns step 4 replaces, and that step drops and recreates this
    // index around the swap.
    s << "CREATE INDEX lots_cost ON lots(session_id, cur_cost)";
    s << "CREATE INDEX lots_market ON lots(session_id, market_type)";
    s << "CREATE INDEX lots_corrected ON lots(session_id, corrected)";

    // slot 0..5 together with UNIQUE (lot_id, slot) caps a lot at six sort slots; the other slot
    // tables use the same range.
    s << R"(CREATE TABLE lot_sorts (
  id %ID%,
  lot_id BIGINT NOT NULL REFERENCES lots(id) ON DELETE CASCADE,
  slot INTEGER NOT NULL CHECK (slot BETWEEN 0 AND 5),
  quantity DOUBLE PRECISION NOT NULL,
  start_price DOUBLE PRECISION NOT NULL,
  cur_price DOUBLE PRECISION NOT NULL,
  price_step DOUBLE PRECISION NOT NULL,
  UNIQUE (lot_id, slot)))";

    // A basis name is unique within its lot; condition_id may be NULL.
    s << R"(CREATE TABLE lot_bases (
  id %ID%,
  lot_id BIGINT NOT NULL REFERENCES lots(id) ON DELETE CASCADE,
  condition_id INTEGER REFERENCES delivery_conditions(id),
  name TEXT NOT NULL,
  is_basic INTEGER NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL DEFAULT 0,
  UNIQUE (lot_id, name)))";
    // A partial unique index: at most one basis per lot can be the basic one.
    s << "CREATE UNIQUE INDEX lot_bases_basic ON lot_bases(lot_id) WHERE is_basic = 1";

    // A basis's price of a slot is the lot's price of that slot plus price_diff.
    s << R"(CREATE TABLE lot_basis_prices (
  basis_id BIGINT NOT NULL REFERENCES lot_bases(id) ON DELETE CASCADE,
  slot INTEGER NOT NULL CHECK (slot BETWEEN 0 AND 5),
  price_diff DOUBLE PRECISION NOT NULL DEFAULT 0,
  limit_price DOUBLE PRECISION NOT NULL DEFAULT 0,
  PRIMARY KEY (basis_id, slot)))";

    // position is unique within the lot, so it orders the shippers of one lot.
    s << R"(CREATE TABLE lot_shippers (
  id %ID%,
  lot_id BIGINT NOT NULL REFERENCES lots(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  name TEXT NOT NULL,
  location TEXT NOT NULL DEFAULT '',
  volume DOUBLE PRECISION NOT NULL,
  UNIQUE (lot_id, position)))";

    // A shipper's quantity per sort slot; rows go when their shipper is deleted.
    s << R"(CREATE TABLE lot_shipper_sorts (
  shipper_id BIGINT NOT NULL REFERENCES lot_shippers(id) ON DELETE CASCADE,
  slot INTEGER NOT NULL CHECK (slot BETWEEN 0 AND 5),
  quantity DOUBLE PRECISION NOT NULL,
  PRIMARY KEY (shipper_id, slot)))";

    // A trader observes a lot at most once.
    s << R"(CREATE TABLE observed_lots (
  trader_id BIGINT NOT NULL REFERENCES traders(id),
  lot_id BIGINT NOT NULL REFERENCES lots(id) ON DELETE CASCADE,
  added_ms BIGINT NOT NULL,
  PRIMARY KEY (trader_id, lot_id)))";
    // The primary key starts with trader_id, so it cannot serve lookups by lot; this index does.
    s << "CREATE INDEX observed_lots_lot ON observed_lots(lot_id)";

    // Versions of a lot as the wire lists them (NAME=value lines), one row per
    // correction; the first row's `before_text` is the original offer.
    s << R"(CREATE TABLE lot_corrections (
  id %ID%,
  lot_id BIGINT NOT NULL REFERENCES lots(id) ON DELETE CASCADE,
  trader_id BIGINT REFERENCES traders(id),
  type_period INTEGER NOT NULL,
  created_ms BIGINT NOT NULL,
  before_text TEXT NOT NULL,
  after_text TEXT NOT NULL))";
    // Indexed by (lot_id, id), so a lot's corrections are read in the order they were made.
    s << "CREATE INDEX lot_corrections_lot ON lot_corrections(lot_id, id)";

    // --- bids, counter demands, deals -------------------------------------------------
    s << QStringLiteral(R"(CREATE TABLE bids (
  id %ID%,
  lot_id BIGINT NOT NULL REFERENCES lots(id),
  session_id INTEGER NOT NULL REFERENCES sessions(id),
  period_id BIGINT REFERENCES periods(id),
  type_period INTEGER NOT NULL,
  firm_id BIGINT NOT NULL REFERENCES firms(id),
  client_id BIGINT NOT NULL REFERENCES clients(id),
  branch_id BIGINT REFERENCES branches(id),
  trader_id BIGINT NOT NULL REFERENCES traders(id),
  basis_id BIGINT REFERENCES lot_bases(id),
  basis_name TEXT NOT NULL DEFAULT '',
  lot_value DOUBLE PRECISION NOT NULL,
  cost DOUBLE PRECISION NOT NULL,
  finance_id INTEGER REFERENCES finance_sources(id),
  pcc INTEGER NOT NULL DEFAULT 0,)")
      + delivery + payment + QStringLiteral(R"(
  add_information TEXT NOT NULL DEFAULT '',
  deposit_locked DOUBLE PRECISION NOT NULL DEFAULT 0,
  status INTEGER NOT NULL DEFAULT 0,
  created_ms BIGINT NOT NULL))");
    // Indexed by (lot_id, id), so a lot's bids come in id order; ProtocolStore counts bids per lot
    // through it.
    s << "CREATE INDEX bids_lot ON bids(lot_id, id)";
    s << "CREATE INDEX bids_firm ON bids(session_id, firm_id)";

    // good_id ties each priced slot of a bid to the lot's sort row of that slot.
    s << R"(CREATE TABLE bid_sorts (
  bid_id BIGINT NOT NULL REFERENCES bids(id) ON DELETE CASCADE,
  slot INTEGER NOT NULL CHECK (slot BETWEEN 0 AND 5),
  good_id BIGINT REFERENCES lot_sorts(id),
  price DOUBLE PRECISION NOT NULL,
  quantity DOUBLE PRECISION NOT NULL,
  PRIMARY KEY (bid_id, slot)))";

    // A counter demand mirrors a bid's columns. ProtocolStore counts status 1 as met, and step 6
    // adds withdrawn_ms for status 2.
    s << QStringLiteral(R"(CREATE TABLE alter_demands (
  id %ID%,
  lot_id BIGINT NOT NULL REFERENCES lots(id),
  session_id INTEGER NOT NULL REFERENCES sessions(id),
  period_id BIGINT REFERENCES periods(id),
  firm_id BIGINT NOT NULL REFERENCES firms(id),
  client_id BIGINT NOT NULL REFERENCES clients(id),
  branch_id BIGINT REFERENCES branches(id),
  trader_id BIGINT NOT NULL REFERENCES traders(id),
  basis_name TEXT NOT NULL DEFAULT '',
  lot_value DOUBLE PRECISION NOT NULL,
  cost DOUBLE PRECISION NOT NULL,
  pcc INTEGER NOT NULL DEFAULT 0,)")
      + delivery + payment + QStringLiteral(R"(
  add_information TEXT NOT NULL DEFAULT '',
  status INTEGER NOT NULL DEFAULT 0,
  created_ms BIGINT NOT NULL))");
    s << "CREATE INDEX alter_demands_lot ON alter_demands(lot_id, id)";
    s << "CREATE INDEX alter_demands_firm ON alter_demands(session_id, firm_id)";

    s << R"(CREATE TABLE alter_demand_sorts (
  alter_id BIGINT NOT NULL REFERENCES alter_demands(id) ON DELETE CASCADE,
  slot INTEGER NOT NULL CHECK (slot BETWEEN 0 AND 5),
  good_id BIGINT REFERENCES lot_sorts(id),
  price DOUBLE PRECISION NOT NULL,
  quantity DOUBLE PRECISION NOT NULL,
  PRIMARY KEY (alter_id, slot)))";

    // Volume per shipper named in a counter demand, at most one row per shipper.
    s << R"(CREATE TABLE alter_demand_shippers (
  alter_id BIGINT NOT NULL REFERENCES alter_demands(id) ON DELETE CASCADE,
  shipper_id BIGINT NOT NULL REFERENCES lot_shippers(id),
  volume DOUBLE PRECISION NOT NULL,
  PRIMARY KEY (alter_id, shipper_id)))";

    // The last deal number given per section and trading day.
    s << R"(CREATE TABLE deal_counters (
  section_id INTEGER NOT NULL REFERENCES sections(id),
  trade_date TEXT NOT NULL,
  last_seq INTEGER NOT NULL,
  PRIMARY KEY (section_id, trade_date)))";

    // seq numbers deals within one section and trading day, kept unique by UNIQUE (section_id,
    // trade_date, seq); deal_counters holds the last seq given out. reg_number is unique across
    // all deals.
    s << QStringLiteral(R"(CREATE TABLE deals (
  id %ID%,
  section_id INTEGER NOT NULL REFERENCES sections(id),
  session_id INTEGER NOT NULL REFERENCES sessions(id),
  lot_id BIGINT NOT NULL REFERENCES lots(id),
  bid_id BIGINT REFERENCES bids(id),
  period_id BIGINT REFERENCES periods(id),
  trade_date TEXT NOT NULL,
  seq INTEGER NOT NULL,
  reg_number TEXT NOT NULL UNIQUE,
  seller_firm_id BIGINT NOT NULL REFERENCES firms(id),
  seller_client_id BIGINT NOT NULL REFERENCES clients(id),
  seller_branch_id BIGINT REFERENCES branches(id),
  seller_trader_id BIGINT REFERENCES traders(id),
  buyer_firm_id BIGINT NOT NULL REFERENCES firms(id),
  buyer_client_id BIGINT NOT NULL REFERENCES clients(id),
  buyer_branch_id BIGINT REFERENCES branches(id),
  buyer_trader_id BIGINT REFERENCES traders(id),
  currency_code INTEGER NOT NULL REFERENCES currencies(code),
  vat_rate TEXT NOT NULL DEFAULT '',
  pcc INTEGER NOT NULL DEFAULT 0,
  basis_name TEXT NOT NULL DEFAULT '',
  lot_value DOUBLE PRECISION NOT NULL,
  cost DOUBLE PRECISION NOT NULL,
  vat_sum DOUBLE PRECISION NOT NULL DEFAULT 0,
  sum_deal DOUBLE PRECISION NOT NULL,)")
      + delivery + payment + QStringLiteral(R"(
  add_information TEXT NOT NULL DEFAULT '',
  is_address INTEGER NOT NULL DEFAULT 0,
  status INTEGER NOT NULL DEFAULT 0,
  created_ms BIGINT NOT NULL,
  cancelled_ms BIGINT,
  cancelled_by BIGINT REFERENCES traders(id),
  UNIQUE (section_id, trade_date, seq)))");
    // ProtocolStore reads status 1 as cancelled and step 3 treats status 0 as the live deal; this
    // index serves reads of a session's deals by status.
    s << "CREATE INDEX deals_session ON deals(session_id, status)";
    s << "CREATE INDEX deals_lot ON deals(lot_id)";
    s << "CREATE INDEX deals_seller ON deals(session_id, seller_firm_id)";
    s << "CREATE INDEX deals_buyer ON deals(session_id, buyer_firm_id)";

    // A deal's priced slots, in the same layout as bid_sorts and alter_demand_sorts.
    s << R"(CREATE TABLE deal_sorts (
  deal_id BIGINT NOT NULL REFERENCES deals(id) ON DELETE CASCADE,
  slot INTEGER NOT NULL CHECK (slot BETWEEN 0 AND 5),
  good_id BIGINT REFERENCES lot_sorts(id),
  price DOUBLE PRECISION NOT NULL,
  quantity DOUBLE PRECISION NOT NULL,
  PRIMARY KEY (deal_id, slot)))";

    // Volume per shipper in a deal; step 7 keeps shippers a correction drops so these rows stay
    // valid.
    s << R"(CREATE TABLE deal_shippers (
  deal_id BIGINT NOT NULL REFERENCES deals(id) ON DELETE CASCADE,
  shipper_id BIGINT NOT NULL REFERENCES lot_shippers(id),
  volume DOUBLE PRECISION NOT NULL,
  PRIMARY KEY (deal_id, shipper_id)))";

    // Lots of period 5 offered to a named buyer, and the auctioneer's decision.
    s << R"(CREATE TABLE address_deals (
  lot_id BIGINT PRIMARY KEY REFERENCES lots(id),
  buyer_firm_id BIGINT NOT NULL REFERENCES firms(id),
  buyer_client_id BIGINT NOT NULL REFERENCES clients(id),
  buyer_branch_id BIGINT REFERENCES branches(id),
  status INTEGER NOT NULL DEFAULT 0 CHECK (status IN (0, 1, 2)),
  decided_by BIGINT REFERENCES traders(id),
  decided_ms BIGINT,
  deal_id BIGINT REFERENCES deals(id)))";

    // --- messages ---------------------------------------------------------------------
    s << R"(CREATE TABLE messages (
  id %ID%,
  session_id INTEGER NOT NULL REFERENCES sessions(id),
  from_id BIGINT NOT NULL,
  to_id BIGINT NOT NULL,
  sender_trader_id BIGINT REFERENCES traders(id),
  text TEXT NOT NULL,
  created_ms BIGINT NOT NULL))";
    // Indexed by (session_id, id), so a session's messages can be read in id order.
    s << "CREATE INDEX messages_session ON messages(session_id, id)";

    // --- scheduled work shared by several server instances ----------------------------
    s << R"(CREATE TABLE job_leases (
  name TEXT PRIMARY KEY,
  holder TEXT NOT NULL,
  expires_ms BIGINT NOT NULL))";

    // Returned unadapted; migrate adapts each statement for the driver as it runs it.
    return s;
}

// Signer certificates are also bound by issuer and serial (how a CA names the
// certificates it issues), besides the SHA-256 of the DER.
QStringList migration2()
{
    // Existing traders get NULL in both new columns. Repeated NULLs are allowed in a unique index,
    // so only traders that have both an issuer and a serial are held to distinct pairs.
    return {QStringLiteral("ALTER TABLE traders ADD COLUMN cert_issuer TEXT"),
            QStringLiteral("ALTER TABLE traders ADD COLUMN cert_serial TEXT"),
            QStringLiteral("CREATE UNIQUE INDEX traders_cert_issuer_serial ON traders(cert_issuer, cert_serial)")};
}

// One live deal per lot, whatever creates it: several servers on one database cannot
// both win the re-read inside their transactions.
QStringList migration3()
{
    // A partial unique index over live deals (status 0). A second live deal for the same lot fails
    // at insert, so of two concurrent transactions only the first to commit keeps its deal.
    return {QStringLiteral("CREATE UNIQUE INDEX deals_lot_live ON deals(lot_id) WHERE status = 0")};
}

// Money columns and where each row's currency decimals come from.
struct MoneyTable
{
    // A table may appear more than once when its columns take decimals from different currencies;
    // bids does.
    const char *table;
    const char *key;       // the row's key columns, as selected
    const char *keyWhere;  // "a = ? AND b = ?"
    // Converted in this order, and the SELECT and UPDATE list the columns in the same order.
    QStringList columns;
    const char *decimals;  // FROM … giving the key columns, then the decimals
};

// Each key's alias must be the alias the decimals clause gives the converted table, because
// moneyToUnits derives the alias from key; the currency is always aliased c.
const MoneyTable kMoneyTables[] = {
    {"lots", "l.id", "id = ?", {"start_cost", "cur_cost"},
     "FROM lots l JOIN currencies c ON c.code = l.currency_code"},
    {"lot_sorts", "s.id", "id = ?", {"start_price", "cur_price", "price_step"},
     "FROM lot_sorts s JOIN lots l ON l.id = s.lot_id JOIN currencies c ON c.code = l.currency_code"},
    {"lot_basis_prices", "p.basis_id, p.slot", "basis_id = ? AND slot = ?", {"price_diff", "limit_price"},
     "FROM lot_basis_prices p JOIN lot_bases b ON b.id = p.basis_id JOIN lots l ON l.id = b.lot_id "
     "JOIN currencies c ON c.code = l.currency_code"},
    {"deposits", "d.session_id, d.client_id", "session_id = ? AND client_id = ?",
     {"full_amount", "free_amount", "locked_amount"},
     "FROM deposits d JOIN currencies c ON c.code = d.currency_code"},
    {"bids", "x.id", "id = ?", {"cost"},
     "FROM bids x JOIN lots l ON l.id = x.lot_id JOIN currencies c ON c.code = l.currency_code"},
    // The deposit a bid holds is in its client's deposit currency.
    {"bids", "x.id", "id = ?", {"deposit_locked"},
     "FROM bids x JOIN lots l ON l.id = x.lot_id LEFT JOIN deposits d ON d.session_id = x.session_id "
     "AND d.client_id = x.client_id JOIN currencies c ON c.code = COALESCE(d.currency_code, l.currency_code)"},
    {"bid_sorts", "x.bid_id, x.slot", "bid_id = ? AND slot = ?", {"price"},
     "FROM bid_sorts x JOIN bids b ON b.id = x.bid_id JOIN lots l ON l.id = b.lot_id "
     "JOIN currencies c ON c.code = l.currency_code"},
    {"alter_demands", "x.id", "id = ?", {"cost"},
     "FROM alter_demands x JOIN lots l ON l.id = x.lot_id JOIN currencies c ON c.code = l.currency_code"},
    {"alter_demand_sorts", "x.alter_id, x.slot", "alter_id = ? AND slot = ?", {"price"},
     "FROM alter_demand_sorts x JOIN alter_demands a ON a.id = x.alter_id JOIN lots l ON l.id = a.lot_id "
     "JOIN currencies c ON c.code = l.currency_code"},
    {"deals", "x.id", "id = ?", {"cost", "vat_sum", "sum_deal"},
     "FROM deals x JOIN currencies c ON c.code = x.currency_code"},
    {"deal_sorts", "x.deal_id, x.slot", "deal_id = ? AND slot = ?", {"price"},
     "FROM deal_sorts x JOIN deals d ON d.id = x.deal_id JOIN currencies c ON c.code = d.currency_code"},
};

// Amounts were binary doubles rounded to their currency; they become whole units.
bool moneyToUnits(Database &db, QString *error)
{
    // Records the message if the caller asked for one and returns false, so each failure is a
    // single return failed(...).
    const auto failed = [error](const QString &what) {
        if (error)
            *error = what;
        return false;
    };
    // cur_cost is dropped below and SQLite refuses to drop a column an index uses, so lots_cost
    // goes first and is rebuilt at the end.
    if (!db.exec(QStringLiteral("DROP INDEX lots_cost")).ok)
        return failed(QStringLiteral("drop lots_cost"));
    for (const MoneyTable &t : kMoneyTables) {
        const QString table = QLatin1String(t.table);
        // Counts key columns from the commas in key: "p.basis_id, p.slot" has one comma, so keys =
        // 2.
        const int keys = QString::fromLatin1(t.key).count(u',') + 1;
        for (const QString &c : t.columns) {
            // A <column>_units twin is added beside each old double column. NOT NULL DEFAULT 0
            // lets the ADD succeed on tables that already have rows.
            const SqlResult add = db.exec(
                QStringLiteral("ALTER TABLE %1 ADD COLUMN %2_units BIGINT NOT NULL DEFAULT 0").arg(table, c));
            if (!add.ok)
                return failed(add.error);
        }
        // Columns are named through the alias of the table in `decimals`.
        const QString alias = QString::fromLatin1(t.key).section(u'.', 0, 0);
        // For alias p this yields p.price_diff and p.limit_price.
        QStringList selected;
        for (const QString &c : t.columns)
            selected << alias + u'.' + c;
        // Row layout is the key columns, then the money columns in columns order, then decimals
        // last. For lot_basis_prices that is basis_id, slot, price_diff, limit_price, decimals.
        const SqlResult rows = db.exec(QStringLiteral("SELECT %1, %2, c.decimals %3")
                                           .arg(QLatin1String(t.key), selected.join(QStringLiteral(", ")),
                                                QLatin1String(t.decimals)));
        if (!rows.ok)
            return failed(rows.error);
        QStringList sets;
        for (const QString &c : t.columns)
            sets << c + QStringLiteral("_units = ?");
        // For lot_basis_prices this gives UPDATE lot_basis_prices SET price_diff_units = ?,
        // limit_price_units = ? WHERE basis_id = ? AND slot = ?.
        const QString update = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                   .arg(table, sets.join(QStringLiteral(", ")), QLatin1String(t.keyWhere));
        for (const QVariantList &row : rows.rows) {
            // Decimals are the row's last value, whatever the number of keys.
            const int decimals = row.constLast().toInt();
            QVariantList params;
            for (int i = 0; i < t.columns.size(); ++i) {
                qint64 units = 0;
                // Money values start right after the keys, at index keys + i. An amount moneyUnits
                // cannot express in whole units at these decimals fails the whole step, naming the
                // table, column and value.
                if (!moneyUnits(row.at(keys + i).toDouble(), decimals, &units))
                    return failed(QStringLiteral("%1.%2: %3 does not fit whole units")
                                      .arg(table, t.columns.at(i), row.at(keys + i).toString()));
                params << units;
            }
            // The key values follow the units, matching the placeholders of SET and then WHERE.
            params += row.mid(0, keys);
            const SqlResult u = db.exec(update, params);
            if (!u.ok)
                return failed(u.error);
        }
        // Only after every row is filled is each old column dropped and its _units twin renamed to
        // the old name, so later code reads the same column names, now holding integers.
        for (const QString &c : t.columns) {
            for (const QString &sql : {QStringLiteral("ALTER TABLE %1 DROP COLUMN %2"),
                                       QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2_units TO %2")}) {
                const SqlResult r = db.exec(sql.arg(table, c));
                if (!r.ok)
                    return failed(r.error);
            }
        }
    }
    // A failed CREATE still returns false through failed, with its own message.
    return db.exec(QStringLiteral("CREATE INDEX lots_cost ON lots(session_id, cur_cost)")).ok
        || failed(QStringLiteral("create lots_cost"));
}

// Messages to a firm's traders, and which recipient has read which message (the
// new-message counter of each trader).
QStringList migration5()
{
    // to_firm_id is nullable, so earlier messages keep no firm recipient. message_reads allows one
    // read mark per trader per message.
    return {QStringLiteral("ALTER TABLE messages ADD COLUMN to_firm_id BIGINT REFERENCES firms(id)"),
            QStringLiteral("CREATE TABLE message_reads (\n"
                           "  message_id BIGINT NOT NULL REFERENCES messages(id),\n"
                           "  trader_id BIGINT NOT NULL REFERENCES traders(id),\n"
                           "  read_ms BIGINT NOT NULL,\n"
                           "  PRIMARY KEY (message_id, trader_id))"),
            QStringLiteral("CREATE INDEX message_reads_trader ON message_reads(trader_id, message_id)"),
            QStringLiteral("CREATE INDEX messages_sender ON messages(session_id, sender_trader_id)")};
}

// A bid the auctioneer removed stays in the history (status 2) with who and when; a
// counter demand its buyer withdrew (status 2) keeps when.
QStringList migration6()
{
    // All three columns are nullable, so rows written before this step keep NULL there.
    return {QStringLiteral("ALTER TABLE bids ADD COLUMN removed_ms BIGINT"),
            QStringLiteral("ALTER TABLE bids ADD COLUMN removed_by BIGINT REFERENCES traders(id)"),
            QStringLiteral("ALTER TABLE alter_demands ADD COLUMN withdrawn_ms BIGINT")};
}

// A shipper a correction no longer offers stays for the deals and counter demands that
// named it.
QStringList migration7()
{
    // Nullable: a shipper still offered has NULL here.
    return {QStringLiteral("ALTER TABLE lot_shippers ADD COLUMN excluded_ms BIGINT")};
}

// An address lot's deal needs its named buyer's acceptance as well as the
// auctioneer's approval; lots listed before this step were filed accepted.
QStringList migration8()
{
    // DEFAULT 1 marks every existing address deal as accepted, and any later insert that omits the
    // column also defaults to accepted.
    return {QStringLiteral("ALTER TABLE address_deals ADD COLUMN buyer_accepted INTEGER NOT NULL DEFAULT 1"),
            QStringLiteral("CREATE INDEX address_deals_buyer ON address_deals(buyer_firm_id, status)")};
}

// A counter demand a correction met (status 1) names the bid it became and when.
QStringList migration9()
{
    // Both columns are nullable and are filled only for a counter demand a correction met.
    return {QStringLiteral("ALTER TABLE alter_demands ADD COLUMN met_bid_id BIGINT REFERENCES bids(id)"),
            QStringLiteral("ALTER TABLE alter_demands ADD COLUMN met_ms BIGINT")};
}

// The data version lot lists are cached by: raised by every commit that changes what a
// list shows, whichever instance makes it. A table lists read later needs a step of its own.
bool dataVersions(Database &db, QString *error)
{
    // The tables whose changes raise the lot lists' data version; the statements for them come
    // from SqlDialect for the driver in use.
    const QStringList listed{QStringLiteral("lots"),          QStringLiteral("lot_sorts"),
                             QStringLiteral("lot_bases"),     QStringLiteral("bids"),
                             QStringLiteral("observed_lots"), QStringLiteral("alter_demands"),
                             QStringLiteral("address_deals"), QStringLiteral("sessions"),
                             QStringLiteral("currencies"),    QStringLiteral("cross_courses"),
                             QStringLiteral("units")};
    for (const QString &sql : SqlDialect::dataVersionSchema(db.driver(), listed)) {
        const SqlResult r = db.exec(sql);
        if (!r.ok) {
            // The message carries the first 80 characters of the failing statement, with
            // whitespace collapsed.
            if (error)
                *error = QStringLiteral("%1\n  in: %2").arg(r.error, sql.left(80).simplified());
            return false;
        }
    }
    return true;
}

// Statements as they stand (no DDL tokens), stopping at the first that fails.
bool runAll(Database &db, const QStringList &statements, QString *error)
{
    for (const QString &sql : statements) {
        const SqlResult r = db.exec(sql);
        if (!r.ok) {
            if (error)
                *error = QStringLiteral("%1\n  in: %2").arg(r.error, sql.left(80).simplified());
            return false;
        }
    }
    return true;
}

// What terminals waiting for a change are woken by: the data version also counts
// periods, messages, deals and deposits, and on PostgreSQL every change of what terminals
// show is announced to all instances at its commit.
bool changeNotes(Database &db, QString *error)
{
    // The flag selects PostgreSQL's statements; SQLite gets the other set. This is run as a
    // function step, so migrate does not adapt these statements.
    return runAll(db, ChangeNotes::migrationStatements(db.driver() == SqlDriver::PostgreSql), error);
}

// Lots notifications name their lot where no list can gain or lose it by the change
// (SQLite's notes are the connection's own and made so from the start).
bool namedLots(Database &db, QString *error)
{
    // Same split by driver as changeNotes, run statement by statement through runAll.
    return runAll(db, ChangeNotes::namedLotsStatements(db.driver() == SqlDriver::PostgreSql), error);
}

// A counter demand's notification names its lot, as its SQLite note does.
bool namedCounters(Database &db, QString *error)
{
    // Same split by driver, run through runAll.
    return runAll(db, ChangeNotes::namedCountersStatements(db.driver() == SqlDriver::PostgreSql), error);
}

// The audit trail, append-only: triggers refuse any change or removal of its rows, so
// not even a bug in the server (or a hand at a SQL prompt without the owner's rights to
// drop triggers) rewrites what was done.
bool auditLog(Database &db, QString *error)
{
    // migrate does not adapt a function step's statements, so this CREATE TABLE goes through
    // adaptDdl here for its %ID% token.
    QStringList all{
        SqlDialect::adaptDdl(QStringLiteral("CREATE TABLE audit_log (\n"
                                            "  id %ID%,\n"
                                            "  at_ms BIGINT NOT NULL,\n"
                                            "  session_id INTEGER,\n"
                                            "  actor_login TEXT NOT NULL,\n"
                                            "  actor_role INTEGER NOT NULL,\n"
                                            "  client_address TEXT NOT NULL DEFAULT '',\n"
                                            "  action TEXT NOT NULL,\n"
                                            "  object TEXT NOT NULL DEFAULT '',\n"
                                            "  before_text TEXT NOT NULL DEFAULT '',\n"
                                            "  after_text TEXT NOT NULL DEFAULT '')"),
                             db.driver()),
        QStringLiteral("CREATE INDEX audit_log_session ON audit_log(session_id, id)"),
        QStringLiteral("CREATE INDEX audit_log_time ON audit_log(at_ms)")};
    // SQLite gets one trigger per event, and RAISE(ABORT) aborts the offending statement.
    if (db.driver() == SqlDriver::Sqlite) {
        // Produces audit_log_no_update and audit_log_no_delete.
        for (const char *event : {"UPDATE", "DELETE"})
            all << QStringLiteral("CREATE TRIGGER audit_log_no_%1 BEFORE %2 ON audit_log BEGIN "
                                  "SELECT RAISE(ABORT, 'audit_log is append-only'); END")
                       .arg(QString::fromLatin1(event).toLower(), QLatin1String(event));
    } else {
        // Any driver other than SQLite takes the PostgreSQL form. One plpgsql function serves both
        // triggers: a row-level trigger for UPDATE and DELETE, and a statement-level one for
        // TRUNCATE, which row-level triggers do not see.
        all << QStringLiteral("CREATE FUNCTION audit_log_append_only() RETURNS trigger LANGUAGE plpgsql AS $$\n"
                              "BEGIN\n"
                              "  RAISE EXCEPTION 'audit_log is append-only';\n"
                              "END $$")
            << QStringLiteral("CREATE TRIGGER audit_log_no_change BEFORE UPDATE OR DELETE ON audit_log "
                              "FOR EACH ROW EXECUTE FUNCTION audit_log_append_only()")
            << QStringLiteral("CREATE TRIGGER audit_log_no_truncate BEFORE TRUNCATE ON audit_log "
                              "FOR EACH STATEMENT EXECUTE FUNCTION audit_log_append_only()");
    }
    for (const QString &sql : all) {
        const SqlResult r = db.exec(sql);
        if (!r.ok) {
            if (error)
                *error = QStringLiteral("%1\n  in: %2").arg(r.error, sql.left(80).simplified());
            return false;
        }
    }
    return true;
}

} // namespace

const QVector<Schema::Migration> &Schema::migrations()
{
    // Built once per process. Versions must stay ascending with the highest last. Steps 4 and 10
    // to 14 carry no statements, only a function.
    static const QVector<Migration> all{
        {1, QStringLiteral("initial schema"), migration1()},
        {2, QStringLiteral("certificate binding by issuer and serial"), migration2()},
        {3, QStringLiteral("one live deal per lot"), migration3()},
        {4, QStringLiteral("money as whole units of its currency"), {}, moneyToUnits},
        {5, QStringLiteral("messages to a firm and read marks"), migration5()},
        {6, QStringLiteral("removed bids and withdrawn counter demands"), migration6()},
        {7, QStringLiteral("shippers excluded by a correction"), migration7()},
        {8, QStringLiteral("address lots: the named buyer's acceptance"), migration8()},
        {9, QStringLiteral("counter demands met by a correction"), migration9()},
        {10, QStringLiteral("data version of the lot lists"), {}, dataVersions},
        {11, QStringLiteral("audit trail"), {}, auditLog},
        {12, QStringLiteral("changes announced to waiting terminals"), {}, changeNotes},
        {13, QStringLiteral("changed lots named to waiting terminals"), {}, namedLots},
        {14, QStringLiteral("counter demands named by their lot to waiting terminals"), {}, namedCounters},
    };
    return all;
}

int Schema::latestVersion()
{
    // Relies on the list ending with its highest version.
    return migrations().constLast().version;
}

int Schema::currentVersion(Database &db, QString *error)
{
    // A failed read, including a missing schema_version table, gives -1; migrate creates that
    // table before its first call here.
    const SqlResult r = db.exec(QStringLiteral("SELECT MAX(version) FROM schema_version"));
    if (!r.ok) {
        if (error)
            *error = r.error;
        return -1;
    }
    return r.scalar().toInt(); // NULL (no row) reads as 0
}

// A negative upTo applies every pending step; otherwise steps above upTo are left for a later
// call.
bool Schema::migrate(Database &db, QString *error, int upTo)
{
    // Every step takes the setup lock first: another instance migrating the same
    // database meanwhile is waited for, and its steps are then found done.
    const QString setupLock = SqlDialect::setupLock(db.driver());
    // An empty lock statement means the driver has none, and locking then always succeeds.
    auto lockSetup = [&]() { return setupLock.isEmpty() || db.exec(setupLock).ok; };
    QString initError;
    // The version table is created under the same lock, so two instances starting together do not
    // race on it.
    const bool initialised = db.transaction(
        [&]() {
            return lockSetup()
                && db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY, "
                                          "description TEXT NOT NULL, applied_ms BIGINT NOT NULL)"))
                       .ok;
        },
        &initError);
    if (!initialised) {
        if (error)
            *error = QStringLiteral("schema_version: %1").arg(initError);
        return false;
    }
    int current = currentVersion(db, error);
    if (current < 0)
        return false;
    // A database newer than this list is refused rather than run against tables this server does
    // not know.
    if (current > latestVersion()) {
        if (error)
            *error = QStringLiteral("the database has schema version %1, newer than this server knows (%2)")
                         .arg(current)
                         .arg(latestVersion());
        return false;
    }
    for (const Migration &m : migrations()) {
        // With current 9 and upTo 12, steps 10, 11 and 12 run; with upTo -1, steps 10 to 14 run.
        if (m.version <= current || (upTo >= 0 && m.version > upTo))
            continue;
        QString stepError;
        QString txError;
        const bool ok = db.transaction(
            [&]() {
                // Another server instance may have applied it meanwhile: the setup lock
                // makes the re-check reliable.
                if (!lockSetup())
                    return false;
                const int now = currentVersion(db, &stepError);
                if (now < 0)
                    return false;
                // Another instance already applied and recorded this step, so the transaction
                // commits without changes.
                if (now >= m.version)
                    return true;
                for (const QString &sql : m.statements) {
                    // Each statement is adapted for the driver just before it runs; the error
                    // keeps the unadapted text.
                    const SqlResult r = db.exec(SqlDialect::adaptDdl(sql, db.driver()));
                    if (!r.ok) {
                        stepError = QStringLiteral("%1\n  in: %2").arg(r.error, sql.left(80).simplified());
                        return false;
                    }
                }
                // A function step runs after any statements, in the same transaction.
                if (m.run && !m.run(db, &stepError))
                    return false;
                // The version row is written in the step's own transaction, so a step is recorded
                // exactly when its changes commit.
                return db.exec(QStringLiteral("INSERT INTO schema_version (version, description, applied_ms) "
                                              "VALUES (?, ?, ?)"),
                               {m.version, m.description, QDateTime::currentMSecsSinceEpoch()})
                    .ok;
            },
            &txError);
        if (!ok) {
            if (error)
                *error = QStringLiteral("migration %1 (%2) failed: %3")
                             .arg(m.version)
                             .arg(m.description, stepError.isEmpty() ? txError : stepError);
            return false;
        }
        // Tracks progress only; each step re-reads the version under the lock anyway.
        current = m.version;
    }
    return true;
}

} // namespace exchange
