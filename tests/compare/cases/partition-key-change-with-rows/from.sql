-- The master partitions the ledger by month instead of by year (its partition keeps its rows:
-- it is detached, and joins again as the default partition), and makes a plain table with rows
-- partitioned, which cannot change in place: dropping its rows is a hazard, and nothing runs.
create table so_cai (
    id integer,
    nam integer not null,
    thang integer not null
) partition by list (nam);
create table so_cai_2024 partition of so_cai for values in (2024);
create table nhat_ky (id integer, ngay date not null);
insert into so_cai values (1, 2024, 2), (2, 2024, 3);
insert into nhat_ky values (1, date '2024-01-05');
