-- Tables without rows whose partitioning changes are created again, with their partitions,
-- indexes and the foreign keys that point at them.
create table kho (ma text, loai integer not null, primary key (ma, loai)) partition by list (loai);
create table kho_1 partition of kho for values in (1);
create table phieu (id integer, ma_kho text, loai integer, foreign key (ma_kho, loai) references kho (ma, loai));
create table the_kho (id integer, ngay date);
create index the_kho_ngay on the_kho (ngay);
insert into phieu values (1, null, null);
