create schema a;
create schema b;
create schema cu;
create table a.t(id integer, x text);
create table b.t(id integer, x text, y text);
create table cu.t(id integer);
create sequence cu.s;
insert into a.t values (1, 'a1');
insert into b.t values (2, 'b2', 'y');
