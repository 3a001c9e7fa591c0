create table kho (ma text, loai integer not null, primary key (ma, loai)) partition by range (loai);
create table kho_1 partition of kho for values from (1) to (2);
create table kho_2 partition of kho for values from (2) to (10);
create table phieu (id integer, ma_kho text, loai integer, foreign key (ma_kho, loai) references kho (ma, loai));
create table the_kho (id integer, ngay date) partition by range (ngay);
create table the_kho_cu partition of the_kho for values from (minvalue) to ('2024-01-01');
create index the_kho_ngay on the_kho (ngay);
