-- A partitioned voucher table with rows in its partitions; a plain table that the master makes a
-- partition, and a partition the master moves to another bound.
create schema ketoan;
create table ketoan.chung_tu (
    id integer not null,
    nam integer not null,
    so_tien numeric(18, 2) default 0,
    constraint chung_tu_nam check (nam > 2000)
) partition by range (nam);
create index chung_tu_id on ketoan.chung_tu (id);
create table ketoan.chung_tu_2024 partition of ketoan.chung_tu for values from (2024) to (2025);
create table ketoan.chung_tu_cu partition of ketoan.chung_tu for values from (2001) to (2020);
create table ketoan.chung_tu_2025 (
    id integer not null,
    nam integer not null,
    so_tien numeric(18, 2) default 0
);
insert into ketoan.chung_tu values (1, 2024, 10.5), (2, 2024, 20), (3, 2015, 7);
insert into ketoan.chung_tu_2025 values (4, 2025, 99.99), (5, 2025, null);
