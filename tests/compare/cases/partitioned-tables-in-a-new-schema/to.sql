-- A new schema whose partitioned table has a key, and partitions with keys of their own.
create schema moi;
create table moi.so (id integer not null, nam integer not null, ma text, primary key (id, nam)) partition by list (nam);
create table moi.so_2024 partition of moi.so (constraint so_2024_ma_key unique (ma, nam)) for values in (2024);
create table moi.so_2025 partition of moi.so for values in (2025);
create unique index so_2025_ma on moi.so_2025 (ma);
