-- A partitioned table and an inheritance family that the master no longer has are dropped
-- (children first); a new partitioned table with sub-partitions, a default partition, keys
-- and indexes is created as one, not as plain tables.
create table nhat_ky_cu (id integer, nam integer) partition by range (nam);
create table nhat_ky_cu_2020 partition of nhat_ky_cu for values from (2020) to (2021);
create table mau (id integer);
create table mau_con (x integer) inherits (mau);
create table khach_hang (ma text primary key);
insert into khach_hang values ('KH01'), ('KH02');
