create schema ketoan;
create table ketoan.chung_tu (
    id integer not null,
    nam integer not null,
    so_tien numeric(20, 2) default 1,
    ghi_chu text,
    constraint chung_tu_nam check (nam > 2000),
    constraint chung_tu_tien check (so_tien >= 0)
) partition by range (nam);
create index chung_tu_id on ketoan.chung_tu (id);
create index chung_tu_nam_idx on ketoan.chung_tu (nam, id);
create table ketoan.chung_tu_2024 partition of ketoan.chung_tu for values from (2024) to (2025);
create table ketoan.chung_tu_cu partition of ketoan.chung_tu for values from (2001) to (2024);
create table ketoan.chung_tu_2025 partition of ketoan.chung_tu for values from (2025) to (2026);
create table ketoan.chung_tu_khac partition of ketoan.chung_tu default;
